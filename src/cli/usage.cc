/*
 * Writes the Russian help and about texts of the command line through the Env it is given. The
 * texts carry their own tabs and line breaks, so the layout lives in the strings and not in the
 * code that writes them. Only the version line of the about box is put together at run time.
 */
#include "cli/usage.h"

#include <string>

namespace histconv {

namespace {

// The about box counts on the length of this text. With tab stops of eight, it ends at column 30
// and the four tabs after it put the border at column 56; nine characters would push the border to
// 64.
constexpr const char* kVersion = "1.02.00";

// The help keeps its historical layout byte for byte, the continuation lines of the -rept
// entry included.
constexpr const char* kHelp[] = {
    "\n\t\tПомощь по работе с утилитой histconv",
    "\nhistconv.exe -src \"filedirectoryPath\" [-dt date] [-enddt date] [-out \"filePath\"] "
    "[-rept \"filePath\"]",
    "\nАттрибуты: ",
    "\n-src\t\tПуть к файлу .htr (заключается в кавычки и обязательно \n\t\tзаканчивается "
    "символом '\\');",
    "\n-dt\t\tДата/время старше которых экспортировать данные (в формате \n\t\tГГГГ.ММ.ДД_ЧЧ-"
    "ММ-СС). Параметр не обязательный, в случае \n\t\tотсутствия будут выгружены все замеры;",
    "\n-enddt\t\tДата/время меньше которой экспортировать данные (в формате \n\t\tГГГГ.ММ.ДД_ЧЧ-"
    "ММ-СС). Параметр не обязательный, в случае \n\t\tотсутствия будут выгружены все замеры;",
    "\n-out\t\tПуть к файлу, куда будет сохранен .xml-файл (заключается в \n\t\tкавычки). "
    "Параметр не обязательный, в случае отсутствия будет \n\t\tиспользована та же папка, что "
    "указана в параметре -src;",
    "\n-rept\t\tПуть к файлу, куда будет сохранен отчет о выгрузке (заключается \t\tв кавычки). "
    "Параметр не обязательный, в случае отсутствия будет \t\tиспользована та же папка, что "
    "указана в параметре -src;",
    "\n--about\t\tИнформация об утилите histconv;",
    "\n--save_his\tСохранение файла формата Velkor;",
    "\n\nПример ввода данных:\nhistconv.exe -src \"C:\\PathWithHTR\\file_example.htr\" -dt "
    "2014.05.12_15-14-12 -enddt 2014.05.12_15-17-44 -out \"C:\\PathForXML\\file_example.xml\"",
};

}  // namespace

void ShowHelp(Env& env) {
  // Adjacent literals without a comma between them form one entry of kHelp, so a comma lost
  // between two entries would join them into a single WriteLine.
  for (const char* text : kHelp) env.WriteLine(text);
}

void ShowAbout(Env& env) {
  env.WriteLine("\n -------------------------------------------------------");
  env.WriteLine("|\t\t\t\t\t\t\t|\n|\t\tОб утилите histconv.\t\t\t|");
  env.WriteLine(
      "|\t\t\t\t\t\t\t|\n|\tУтилита histconv служит конвертером\t\t| \n|\tфайлов .htr и .his"
      "\t\t\t\t| \n|\tв формат Ormelia.Xml.\t\t\t|");
  env.WriteLine("");
  // The std::string must come first, since + cannot join two plain character pointers.
  env.WriteLine(std::string("|\t\t\t\t\t\t\t|\n|\t\tВерсия ") + kVersion + "\t\t\t\t|");
  env.WriteLine("|\t\t\t\t\t\t\t|\n -------------------------------------------------------");
}

}  // namespace histconv
