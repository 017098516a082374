/*
 * Defines the class records. Each differs only in its allocate function, so all share Base's
 * callbacks and a record's address tells the classes apart. They are non-const because
 * NPN_CreateObject takes an NPClass*.
 */
#include "plugin/NPClasses.h"

#include "plugin/Base.h"
#include "script/npCertInfo.h"
#include "script/npProp.h"
#include "script/npQvex.h"
#include "script/npResult.h"
#include "script/npTSInfo.h"
#include "script/npTSProp.h"

NPClass snpQvex_NPClass = MakeNPClass(&AllocatenpQvexObject);
NPClass snpProp_NPClass = MakeNPClass(&AllocatenpPropObject);
NPClass snpTSProp_NPClass = MakeNPClass(&AllocatenpTSPropObject);
NPClass snpResult_NPClass = MakeNPClass(&AllocatenpResultObject);
NPClass snpTSInfo_NPClass = MakeNPClass(&AllocatenpTSInfoObject);
NPClass snpCertInfo_NPClass = MakeNPClass(&AllocatenpCertInfoObject);
