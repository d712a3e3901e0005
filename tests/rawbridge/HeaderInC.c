/* The bridge's interface header compiled as C: its layout checks hold for a C
 * compiler too, and the sizes it sees are compared with C++'s by the tests. */
#include "rawbridge/VelmaroRaw.h"

size_t VmrLayoutSeenByC(int record) {
    switch (record) {
        case 0: return sizeof(vmr_info);
        case 1: return offsetof(vmr_info, model);
        case 2: return sizeof(vmr_params);
        default: return sizeof(ThumbItem);
    }
}
