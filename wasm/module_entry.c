/* The modules have no main: the loader calls the 21 exported functions,
 * which come from the library's objects. This file only gives the link a
 * translation unit of its own. */
#include "gfxeffects.h"

/* A reference from here keeps the linker from looking for a main. */
typedef int32_t (*InitEffects)(int32_t, int32_t, uint32_t*);
extern const InitEffects gfxeffectsModuleEntry;
const InitEffects gfxeffectsModuleEntry = initEffects;
