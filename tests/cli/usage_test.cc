/*
 * Pins the help and about screens down to their separate console writes. A fresh test environment
 * goes to each function, and its console list, one entry per write, is compared whole with the
 * expected list. Text split or joined at another place therefore fails the test even when the
 * screen would look the same.
 */
#include "cli/usage.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace histconv {
namespace {

// The strings are compared byte for byte, so tabs, line breaks and the place where each entry
// starts are part of the expectation; changing the help text means changing this list too.
TEST(Usage, HelpIsElevenWritesByteForByte) {
  testing::TestEnv env;
  ShowHelp(env);
  const std::vector<std::string> expected = {
      "\n\t\tПомощь по работе с утилитой histconv\n",
      "\nhistconv.exe -src \"filedirectoryPath\" [-dt date] [-enddt date] [-out \"filePath\"] [-rept \"filePath\"]\n",
      "\nАттрибуты: \n",
      "\n-src\t\tПуть к файлу .htr (заключается в кавычки и обязательно \n\t\tзаканчивается символом '\\');\n",
      "\n-dt\t\tДата/время старше которых экспортировать данные (в формате \n\t\tГГГГ.ММ.ДД_ЧЧ-ММ-СС). Параметр не обязательный, в случае \n\t\tотсутствия будут выгружены все замеры;\n",
      "\n-enddt\t\tДата/время меньше которой экспортировать данные (в формате \n\t\tГГГГ.ММ.ДД_ЧЧ-ММ-СС). Параметр не обязательный, в случае \n\t\tотсутствия будут выгружены все замеры;\n",
      "\n-out\t\tПуть к файлу, куда будет сохранен .xml-файл (заключается в \n\t\tкавычки). Параметр не обязательный, в случае отсутствия будет \n\t\tиспользована та же папка, что указана в параметре -src;\n",
      // The -rept entry continues its lines with tabs alone.
      "\n-rept\t\tПуть к файлу, куда будет сохранен отчет о выгрузке (заключается \t\tв кавычки). Параметр не обязательный, в случае отсутствия будет \t\tиспользована та же папка, что указана в параметре -src;\n",
      "\n--about\t\tИнформация об утилите histconv;\n",
      "\n--save_his\tСохранение файла формата Velkor;\n",
      "\n\nПример ввода данных:\nhistconv.exe -src \"C:\\PathWithHTR\\file_example.htr\" -dt 2014.05.12_15-14-12 -enddt 2014.05.12_15-17-44 -out \"C:\\PathForXML\\file_example.xml\"\n",
  };
  // Comparing the vectors checks the number of writes, their order and their text at once.
  EXPECT_EQ(env.console, expected);
}

// The fourth write is a lone line break that separates the description from the version block.
TEST(Usage, AboutIsSixWritesWithAnEmptyFourth) {
  testing::TestEnv env;
  ShowAbout(env);
  // One space and 55 dashes, 56 characters; the first and last writes share it, so the frame's top
  // and bottom stay equally wide.
  const std::string rule = " " + std::string(55, '-');
  const std::vector<std::string> expected = {
      "\n" + rule + "\n",
      "|\t\t\t\t\t\t\t|\n|\t\tОб утилите histconv.\t\t\t|\n",
      "|\t\t\t\t\t\t\t|\n|\tУтилита histconv служит конвертером\t\t| \n|\tфайлов .htr и .his\t\t\t\t| \n|\tв формат Ormelia.Xml.\t\t\t|\n",
      "\n",
      "|\t\t\t\t\t\t\t|\n|\t\tВерсия 1.02.00\t\t\t\t|\n",
      "|\t\t\t\t\t\t\t|\n" + rule + "\n",
  };
  EXPECT_EQ(env.console, expected);
}

}  // namespace
}  // namespace histconv
