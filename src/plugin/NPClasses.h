#pragma once

#include "platform/npapi/NPRuntime.h"

// The class records of the scriptable classes. Their addresses identify the class of an
// object handed in from script.
extern NPClass snpQvex_NPClass;
extern NPClass snpProp_NPClass;
extern NPClass snpTSProp_NPClass;
extern NPClass snpResult_NPClass;
extern NPClass snpTSInfo_NPClass;
extern NPClass snpCertInfo_NPClass;
