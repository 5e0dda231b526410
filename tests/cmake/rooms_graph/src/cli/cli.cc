// Names text, and reaches past it into common.
#include "text/text.h"
#include "common/common.h"
int CliValue() { return Text() + Common(); }
