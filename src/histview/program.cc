// histview: shows a history (.his or .htr) in the browser.
#include "histview/main.h"
#include "platform/allocator.h"

int main(int argc, char** argv) {
  // Requests run on many worker threads; the memory they free is shared by all of them
  // rather than kept per thread.
  histconv::LimitAllocatorArenas(2);
  return histconv::view::RunMain(argc, argv);
}
