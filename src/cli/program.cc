/*
 * Process entry point: RunMain does the work, its result becomes the exit code.
 */
#include "cli/pipeline.h"

int main(int argc, char** argv) {
  return histconv::RunMain(argc, argv);
}
