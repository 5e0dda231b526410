#include "text/text.h"
int TextValue() { return Text(); }
