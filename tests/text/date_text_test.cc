/*
 * Pins down how date texts are read and written and how Unix seconds map to DateTime. Results are
 * compared as whole DateTime values or exact texts, so field order, zero padding and separators
 * all count.
 */
#include "text/date_text.h"

#include <gtest/gtest.h>

namespace histconv {
namespace {

TEST(ParseDateTime, AcceptedForms) {
  const DateTime want{2014, 5, 12, 15, 14, 12};
  for (const char* text : {"2014.05.12 15:14:12", "2014-05-12 15:14:12", "2014-05-12T15:14:12",
                           "2014/05/12 15:14:12", "12.05.2014 15:14:12", "2014.5.12 15:14:12",
                           " 2014.05.12 15:14:12 "}) {
    auto got = ParseDateTime(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, want) << text;
  }
  // Missing time parts become zero: hour, minute and second here, the second alone below.
  EXPECT_EQ(*ParseDateTime("2014.05.12"), (DateTime{2014, 5, 12, 0, 0, 0}));
  EXPECT_EQ(*ParseDateTime("2014.05.12 15:14"), (DateTime{2014, 5, 12, 15, 14, 0}));
}

TEST(ParseDateTime, RejectedTexts) {
  // Month 13, 29 February in a common year, hour 24, a two-digit year and year 0 all fail. The
  // underscore form is what FileDateText writes, so dates taken from file names do not read back.
  for (const char* text : {"", "abc 1", "2014.13.01 00:00:00", "2014.02.30 00:00:00",
                           "2013.02.29 00:00:00", "2014.05.12 24:00:00", "2014.05.12 10:60:00",
                           "2014.05.12_15-14-12", "2014.05.12 15:14:12x", "12.05.14 10:00:00",
                           "0000.01.01 00:00:00", "2014.05.12 15::12"}) {
    EXPECT_FALSE(ParseDateTime(text)) << text;
  }
  EXPECT_TRUE(ParseDateTime("2012.02.29 00:00:00"));
}

TEST(DateText, Forms) {
  DateTime d{2016, 10, 25, 12, 34, 56};
  EXPECT_EQ(NormalisedText(d), "2016.10.25 12:34:56");
  EXPECT_EQ(ExportText(d), "25.10.2016 12:34:56");
  // A default DateTime prints as the first day of year 1, not as zeros.
  EXPECT_EQ(ExportText(DateTime{}), "01.01.0001 00:00:00");
  EXPECT_EQ(ExportText(DateTime{9999, 12, 31, 23, 59, 59}), "31.12.9999 23:59:59");
  std::string appended = "x";
  AppendExportText(appended, d);
  EXPECT_EQ(appended, "x25.10.2016 12:34:56");
  EXPECT_EQ(FileDateText("2016.10.25 12:34:56"), "2016.10.25_12-34-56");
}

TEST(FromUnixSeconds, RangeEnds) {
  EXPECT_EQ(NormalisedText(*FromUnixSeconds(0)), "1970.01.01 00:00:00");
  EXPECT_EQ(NormalisedText(*FromUnixSeconds(2147483647)), "2038.01.19 03:14:07");
  // The last second of year 9999 is still accepted; the widened -1 below becomes
  // 18446744073709551615, far past it, and gives no value.
  EXPECT_EQ(NormalisedText(*FromUnixSeconds(253402300799ULL)), "9999.12.31 23:59:59");
  // A 32-bit stamp with its top bit set, widened with sign and read unsigned.
  EXPECT_FALSE(FromUnixSeconds(static_cast<uint64_t>(static_cast<int64_t>(int32_t{-1}))));
  EXPECT_EQ(ToUnixSeconds(*FromUnixSeconds(1234567890)), 1234567890);
}

}  // namespace
}  // namespace histconv
