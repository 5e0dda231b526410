// A header of an outside library of the tree.
#pragma once
inline int Json() { return 3; }
