/*
 * Turns fontconfig's true-on-success answer into a status where 0 is success.
 */
#include "platform/gfx/graphics.h"

#include <fontconfig/fontconfig.h>

namespace platform {

int StartGraphics()
{
    return FcInit() ? 0 : 1;
}

} // namespace platform
