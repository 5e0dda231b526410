// A header of the common room.
#pragma once
inline int Common() { return 1; }
