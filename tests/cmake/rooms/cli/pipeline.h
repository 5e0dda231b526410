// A header of the cli room, for the include check.
#pragma once
