// Names text, and reaches past it into common and into the library that text names.
#include "text/text.h"
#include "common/common.h"
#include <json_library/json.h>
int CliValue() { return Text() + Common() + Json(); }
