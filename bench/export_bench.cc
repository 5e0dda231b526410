// export_bench: the database road of histconv without the command-line front end:
// exports a history database and writes the summary report, as the pipeline does.
//
//   export_bench -src X.his [-out O.xml] [-rept R.txt] [-dt "yyyy.MM.dd HH:mm:ss"]
//                [-enddt "yyyy.MM.dd HH:mm:ss"] [-reading sequential|aside]
//
// -reading chooses how the rows are read: on the writing thread (sequential) or on a second
// thread (aside, the tool's own choice on a machine of more than one core).
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "export/xml_maker.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  std::optional<std::string> src, out, rept, begin, end;
  histconv::RowReading reading = histconv::DefaultRowReading();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "-src") src = argv[i + 1];
    else if (a == "-out") out = argv[i + 1];
    else if (a == "-rept") rept = argv[i + 1];
    else if (a == "-dt") begin = argv[i + 1];
    else if (a == "-enddt") end = argv[i + 1];
    else if (a == "-reading") {
      reading = std::string(argv[i + 1]) == "sequential" ? histconv::RowReading::kSequential
                                                          : histconv::RowReading::kAside;
    }
  }
  if (!src) {
    std::fprintf(stderr, "usage: export_bench -src X.his [-out O.xml] [-rept R.txt]\n");
    return 2;
  }
  try {
    histconv::XmlMaker maker(histconv::Env::Default(), *src, *src, begin, end, out, ".his", 1,
                             reading);
    if (maker.Run() != 0) return maker.G_errorCode;
    maker.MakeReport(*src, maker.G_aryWithSettings,
                     rept ? *rept : maker.MakeReportPath(*src));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
