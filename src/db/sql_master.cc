#include "db/sql_master.h"
