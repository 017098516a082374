#pragma once

#include "platform/npapi/NPRuntime.h"

// The class records of the scriptable classes. Their addresses identify the class of an
// object handed in from script. Further records join as their classes are built.
extern NPClass snpQvex_NPClass;
