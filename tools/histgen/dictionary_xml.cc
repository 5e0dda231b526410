#include "histgen/dictionary_xml.h"

#include <libxml/xmlwriter.h>

#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/error.h"
#include "convert/xml_encodings.h"

namespace histconv::histgen {

namespace {

class XmlOut {
 public:
  XmlOut(const std::string& path, const std::string& encoding)
      : path_(path), w_(NewWriter(path)) {
    if (!w_) throw Error("histgen: cannot create " + path);
    xmlTextWriterSetIndent(w_.get(), 1);
    xmlTextWriterSetIndentString(w_.get(), BAD_CAST "  ");
    Check(xmlTextWriterStartDocument(w_.get(), "1.0", encoding.c_str(), nullptr));
  }

  // libxml2 knows windows-1251 only once the program's own converter is registered (a
  // build without iconv has none of its own).
  static xmlTextWriterPtr NewWriter(const std::string& path) {
    RegisterXmlEncodings();
    return xmlNewTextWriterFilename(path.c_str(), 0);
  }

  void Start(const char* name) { Check(xmlTextWriterStartElement(w_.get(), BAD_CAST name)); }
  void End() { Check(xmlTextWriterEndElement(w_.get())); }
  void Attr(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(w_.get(), BAD_CAST name, BAD_CAST value.c_str()));
  }
  // One <item .../> with the given attributes.
  template <typename... Pairs>
  void Item(const Pairs&... pairs) {
    Start("item");
    (Attr(pairs.first, pairs.second), ...);
    End();
  }
  // Ends the document and closes the file (a failure to write the rest is reported).
  void Finish() {
    Check(xmlTextWriterEndDocument(w_.get()));
    w_.reset();
  }

 private:
  struct Free {
    void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
  };
  void Check(int rc) {
    if (rc < 0) throw Error("histgen: cannot write " + path_);
  }
  std::string path_;
  std::unique_ptr<xmlTextWriter, Free> w_;
};

template <typename V>
std::pair<const char*, std::string> A(const char* name, const V& value) {
  if constexpr (std::is_arithmetic_v<V>) {
    return {name, std::to_string(value)};
  } else {
    return {name, std::string(value)};
  }
}

}  // namespace

void WriteDictionaryXml(const Model& m, const Options& o, const std::string& path) {
  XmlOut x(path, o.encoding);
  x.Start("ksu_export");
  x.Attr("controller", "КСУ");
  x.Attr("created", o.start);

  x.Start("settings_dictionary");
  for (const Setting& s : m.settings) {
    x.Item(A("ID", s.id), A("Name", s.name), A("Title", s.title), A("Units", s.units),
           A("Range_min", s.range_min), A("Range_max", s.range_max), A("Def", s.def),
           A("Degree", s.degree), A("Transcript", s.transcript));
  }
  x.End();

  static const char* kTranscriptLists[] = {"Режим работы", "Направление вращения", "Да/Нет"};
  x.Start("transcript_list");
  for (int i = 0; i < 3; ++i) x.Item(A("ID", i + 1), A("Title", kTranscriptLists[i]));
  x.End();

  struct T { int list; int value; const char* title; };
  static const T kTranscripts[] = {{1, 0, "Ручной"}, {1, 1, "Автоматический"},
                                   {1, 2, "По программе"}, {2, 0, "Прямое"},
                                   {2, 1, "Обратное"}, {3, 0, "Нет"}, {3, 1, "Да"}};
  x.Start("transcript");
  int tid = 1;
  for (const T& t : kTranscripts) {
    x.Item(A("ID", tid++), A("id_transcript_list", t.list), A("Value", t.value), A("Title", t.title));
  }
  x.End();

  static const char* kEvents[][2] = {
      {"EvStart", "Пуск"}, {"EvStop", "Останов оператором"}, {"EvTrip", "Срабатывание защиты"},
      {"EvRestart", "Автоматический повторный пуск"}, {"EvPowerOff", "Пропадание питания"},
      {"EvPowerOn", "Восстановление питания"}, {"EvSetChange", "Изменение уставки"},
      {"EvDoorOpen", "Открыта дверь станции"}, {"EvTelemetry", "Команда телемеханики"},
      {"EvTimeSet", "Коррекция времени"}, {"EvSensorFail", "Отказ датчика ТМС"},
      {"EvSensorOk", "Восстановление связи с ТМС"}};
  x.Start("events_dictionary");
  for (int i = 0; i < static_cast<int>(std::size(kEvents)); ++i) {
    x.Item(A("ID", i + 1), A("Name", kEvents[i][0]), A("Title", kEvents[i][1]));
  }
  x.End();

  static const char* kDefenses[][2] = {
      {"DfOverload", "Перегруз"}, {"DfUnderload", "Недогруз"}, {"DfImbalanceI", "Дисбаланс токов"},
      {"DfImbalanceU", "Дисбаланс напряжений"}, {"DfUmax", "Превышение напряжения"},
      {"DfUmin", "Снижение напряжения"}, {"DfRizol", "Снижение сопротивления изоляции"},
      {"DfTmot", "Перегрев двигателя"}, {"DfPin", "Низкое давление на приёме"},
      {"DfTurbine", "Турбинное вращение"}};
  x.Start("defenses_dictionary");
  for (int i = 0; i < static_cast<int>(std::size(kDefenses)); ++i) {
    x.Item(A("ID", i + 1), A("Name", kDefenses[i][0]), A("Title", kDefenses[i][1]));
  }
  x.End();

  x.Start("params_dictionary");
  for (const Param& p : m.params) {
    x.Item(A("ID", p.id), A("Name", p.name), A("Title", p.title), A("Units", p.units),
           A("Degree", p.degree));
  }
  x.End();

  static const char* kStatus[] = {"Работа", "Останов", "Ожидание АПВ", "Блокировка",
                                  "Авария", "Местное управление", "Телемеханика", "Дверь открыта"};
  x.Start("status_dictionary");
  int sid = 1;
  for (int type = 1; type <= 2; ++type) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string title = std::string(type == 1 ? "КСУ: " : "ПУПЧ: ") + kStatus[bit];
      x.Item(A("ID", sid++), A("status_type", type), A("Id_bit", bit), A("Title", title));
    }
  }
  x.End();

  x.Start("constants");
  x.Item(A("ID", 1), A("constants", "consider_the_degree"), A("Val", o.degree ? 1 : 0));
  x.Item(A("ID", 2), A("constants", "record_period_s"), A("Val", 60));
  x.End();

  x.Start("params_required");
  int rid = 1;
  for (const Param& p : m.params) {
    if (p.name == "Version" || p.name == "p_I" || p.name == "p_Uin" || p.name == "p_F") {
      x.Item(A("ID", rid++), A("Title", p.title), A("Nicname", p.name), A("id_dictionary", p.id));
    }
  }
  x.End();

  static const char* kService[][2] = {{"ID_Events", "Событие"}, {"KOD_KSU", "Состояние КСУ"},
                                      {"KOD_PUPCH", "Состояние ПУПЧ"}, {"ID_Defenses", "Защита"}};
  x.Start("params_service");
  for (int i = 0; i < 4; ++i) x.Item(A("ID", i + 1), A("Nicname", kService[i][0]), A("Title", kService[i][1]));
  x.End();

  x.Start("settings_required");
  const size_t kRequiredSettings[] = {0, 2, 3, 4};   // well, cluster, field, frequency
  int qid = 1;
  for (size_t k : kRequiredSettings) {
    const Setting& s = m.settings[k];
    x.Item(A("ID", qid++), A("Title", s.title), A("Nicname", s.name), A("id_dictionary", s.id));
  }
  x.End();

  static const char* kSetService[][2] = {{"Operator_Type", "Тип оператора"},
                                         {"Access_Value", "Уровень доступа"},
                                         {"Set_num", "Номер уставки"}};
  x.Start("settings_service");
  for (int i = 0; i < 3; ++i) x.Item(A("ID", i + 1), A("Nicname", kSetService[i][0]), A("Title", kSetService[i][1]));
  x.End();

  x.Start("bookmarks_list");
  x.Item(A("ID", 1), A("Name", "bmMotor"), A("Title", "Двигатель"));
  x.Item(A("ID", 2), A("Name", "bmWell"), A("Title", "Скважина"));
  x.End();

  x.Start("bookmarks");
  int bid = 1;
  for (size_t k = 1; k < m.params.size() && k <= 6; ++k) {
    x.Item(A("ID", bid++), A("id_bm_group", k <= 3 ? 1 : 2), A("dic", 1), A("id_dictionary", m.params[k].id));
  }
  x.Item(A("ID", bid++), A("id_bm_group", 2), A("dic", 0), A("id_dictionary", m.settings[0].id));
  x.End();

  x.Start("grid_settings");
  for (size_t k = 0; k < m.settings.size() && k < 8; ++k) {
    x.Item(A("ID", static_cast<int>(k) + 1), A("id_dictionary", m.settings[k].id));
  }
  x.End();

  x.Start("grid_params");
  for (size_t k = 0; k < m.params.size() && k < 12; ++k) {
    x.Item(A("ID", static_cast<int>(k) + 1), A("id_dictionary", m.params[k].id));
  }
  x.End();

  x.Start("chart_list");
  x.Item(A("ID", 1), A("Name", "chCurrents"), A("Title", "Токи"));
  x.Item(A("ID", 2), A("Name", "chTemperatures"), A("Title", "Температуры"));
  x.End();

  x.Start("chart");
  int cid = 1;
  for (size_t k = 1; k < m.params.size() && k <= 4; ++k) {
    x.Item(A("ID", cid++), A("id_chart_list", 1), A("dic", 1), A("id_dictionary", m.params[k].id));
  }
  for (size_t k = 10; k < m.params.size() && k <= 11; ++k) {
    x.Item(A("ID", cid++), A("id_chart_list", 2), A("dic", 1), A("id_dictionary", m.params[k].id));
  }
  x.End();

  x.Start("ormelia");
  int oid = 1;
  for (const OrmeliaRow& r : m.ormelia) {
    x.Item(A("ID", oid++), A("Name", r.name), A("dic", r.dic), A("id_dictionary", r.id_dictionary));
  }
  x.End();

  x.End();   // ksu_export
  x.Finish();
}

}  // namespace histconv::histgen
