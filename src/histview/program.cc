// histview: shows a history (.his or .htr) in the browser.
#include "histview/main.h"

int main(int argc, char** argv) { return histconv::view::RunMain(argc, argv); }
