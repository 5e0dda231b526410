// A header of the text room.
#pragma once
