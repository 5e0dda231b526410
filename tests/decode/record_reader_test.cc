/*
 * Checks the buffered reader that hands out a binary file record by record, and the functions that
 * turn its bytes into integers. Take returns a pointer to the requested number of contiguous
 * bytes, whether they lie inside one buffer fill, cross a refill or exceed the buffer. AtEnd is
 * asked before each record, and taking more than the file still holds throws.
 */
#include "decode/record_reader.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/file_bytes.h"
#include "support/history_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using ::histconv::testing::LittleEndian;
using ::histconv::testing::WriteFileBytes;
using ::histconv::testing::TempDir;

TEST(RecordReaderTest, RecordsAcrossBufferRefills) {
  TempDir dir;
  const std::string path = dir.File("r.bin");
  LittleEndian bytes;
  // Each record is 4 + 2 + 2 + 4 = 12 bytes and differs from its neighbours, so a slip of position
  // at a refill changes the loaded numbers.
  for (int i = 0; i < 50; ++i) bytes.I32(i * 1000 - 7).I16(-i).I16(i).I32(-2147483647 - 1 + i);
  WriteFileBytes(path, bytes.bytes());
  // A 64-byte buffer holds five and a bit of the 12-byte records: most reads straddle.
  RecordReader reader(Env::Default(), path, 64);
  for (int i = 0; i < 50; ++i) {
    ASSERT_FALSE(reader.AtEnd());
    const unsigned char* p = reader.Take(12);
    EXPECT_EQ(LoadInt32LE(p), i * 1000 - 7);
    EXPECT_EQ(LoadInt16LE(p + 4), -i);
    EXPECT_EQ(LoadInt16LE(p + 6), i);
    EXPECT_EQ(LoadInt32LE(p + 8), -2147483647 - 1 + i);
  }
  EXPECT_TRUE(reader.AtEnd());
  // Offset counts the bytes taken, 50 * 12, not the bytes buffered.
  EXPECT_EQ(reader.Offset(), 600u);
}

TEST(RecordReaderTest, RecordLargerThanTheBuffer) {
  TempDir dir;
  const std::string path = dir.File("r.bin");
  std::string bytes(1000, '\x01');
  // The last byte differs from the rest, so the second Take matches only if it starts exactly at
  // byte 1000.
  bytes[999] = '\x7F';
  WriteFileBytes(path, bytes + bytes);
  RecordReader reader(Env::Default(), path, 64);
  EXPECT_EQ(reader.Take(1000)[999], 0x7F);
  EXPECT_EQ(reader.Take(1000)[999], 0x7F);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(RecordReaderTest, IncompleteRecordAndMissingFile) {
  TempDir dir;
  const std::string path = dir.File("r.bin");
  WriteFileBytes(path, std::string(27, 'x'));
  RecordReader reader(Env::Default(), path, 64);
  reader.Take(24);
  // Three leftover bytes are not the end: a partial record has to surface as an error in Take.
  ASSERT_FALSE(reader.AtEnd());
  try {
    reader.Take(24);
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("неожиданный конец файла"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(
                  "запись с байта 24 длиной в байтах 24, а в файле осталось байтов: 3"),
              std::string::npos)
        << e.what();
  }
  WriteFileBytes(path, "");
  EXPECT_TRUE(RecordReader(Env::Default(), path).AtEnd());
  EXPECT_THROW(RecordReader(Env::Default(), dir.File("none.bin")), Error);
}

TEST(RecordReaderTest, LittleEndianIntegers) {
  // The lowest byte comes first: 00 00 00 80 is the lowest 32-bit integer, its last two bytes
  // alone are -32768, and 01 02 reads as 0x0201.
  const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(LoadInt32LE(bytes), -1);
  EXPECT_EQ(LoadInt32LE(bytes + 4), -2147483647 - 1);
  EXPECT_EQ(LoadInt32LE(bytes + 8), 0x04030201);
  EXPECT_EQ(LoadInt16LE(bytes), -1);
  EXPECT_EQ(LoadInt16LE(bytes + 6), -32768);
  EXPECT_EQ(LoadInt16LE(bytes + 8), 0x0201);
}

// A small file gets a buffer of its own size, a large one the buffer's cap; a record
// longer than a small buffer is still read whole.
TEST(RecordReaderTest, BufferSizedToTheFile) {
  TempDir dir;
  WriteFileBytes(dir.File("small"), std::string(100, 'a'));
  WriteFileBytes(dir.File("empty"), "");
  WriteFileBytes(dir.File("large"), std::string(5000, 'b'));
  EXPECT_EQ(RecordReader(Env::Default(), dir.File("small")).BufferBytes(), 100u);
  // An empty file still gets 64 bytes, the least size.
  EXPECT_EQ(RecordReader(Env::Default(), dir.File("empty")).BufferBytes(), 64u);
  EXPECT_EQ(RecordReader(Env::Default(), dir.File("large"), 4096).BufferBytes(), 4096u);
  RecordReader reader(Env::Default(), dir.File("small"));
  EXPECT_THROW(reader.Take(101), Error);
  RecordReader whole(Env::Default(), dir.File("small"));
  EXPECT_EQ(whole.Take(100)[99], 'a');
  EXPECT_TRUE(whole.AtEnd());
}

}  // namespace
}  // namespace histconv
