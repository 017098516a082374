#pragma once

// A browser for unit tests of the script layer: memory through malloc/free (counted),
// interned string and integer identifiers, objects made through their class with reference
// counts, and the exception a plug-in sets. Install() makes it the plug-in's NPNFuncs.

#include <cstdint>
#include <string>

#include "platform/npapi/NPFunctions.h"

namespace fake {

// The complete table (440 bytes) of a browser of minor version `minor`.
NPNetscapeFuncs Table(uint16_t minor = 27);
// Copies Table(minor) into NPNFuncs through NPEngine, as NP_Initialize would.
void Install(uint16_t minor = 27);

NPIdentifier Name(const std::string& name);
NPIdentifier Number(int32_t number);

// NPN_MemAlloc blocks not yet freed.
int OpenAllocations();
// Makes NPN_MemAlloc answer null (true) or allocate again (false).
void FailAllocations(bool fail);

// NPObjects made and not yet deallocated.
int LiveObjects();

// The address the window object's location gives (default "file:///tests/page.html").
void SetPageAddress(const std::string& url);

// The last exception set, and clears it.
std::string TakeException();

}  // namespace fake
