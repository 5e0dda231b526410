// Character encodings that libxml2 reads without help from the C library: the dictionary
// export XML comes in windows-1251, and a build without iconv (the Windows one) would
// otherwise refuse it.
#pragma once

namespace histconv {

// Registers with libxml2 a handler for "windows-1251" (alias "cp1251") built on the
// system's own code page table, so that every platform reads that encoding the same way.
// Safe to call any number of times, from any thread; the first call does the work.
void RegisterXmlEncodings();

}  // namespace histconv
