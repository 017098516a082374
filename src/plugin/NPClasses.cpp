#include "plugin/NPClasses.h"

#include "plugin/Base.h"
#include "script/npQvex.h"

NPClass snpQvex_NPClass = MakeNPClass(&AllocatenpQvexObject);
