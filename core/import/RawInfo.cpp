/*
 * Writes a RawInfo as one line of text, in the same record form as the import's other results.
 */
#include "core/import/RawInfo.h"

#include "base/DateTimeOffset.h"
#include "core/import/RecordText.h"

namespace velmaro::imports {

std::string ToText(const RawInfo& info) {
    // Stays empty when the file has no capture time.
    std::string taken;
    if (info.Taken) {
        // Nanoseconds in 64 bits reach to 2262-04-11, which is why Taken holds no later time.
        int64_t nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(info.Taken->time_since_epoch()).count();
        taken = DateTimeOffset::FromUnixNanoseconds(nanoseconds, 0).ToIsoString();
    }
    std::string wb;
    for (float m : info.CameraWb) {
        // The separator goes before each value but the first, giving "a, b, c, d".
        wb += (wb.empty() ? "" : ", ") + RecordText(m);
    }
    return "RawInfo { Make = " + info.Make + ", Model = " + info.Model + ", RawWidth = " + RecordText(info.RawWidth) +
           ", RawHeight = " + RecordText(info.RawHeight) + ", Width = " + RecordText(info.Width) +
           ", Height = " + RecordText(info.Height) + ", Flip = " + RecordText(info.Flip) +
           ", Iso = " + RecordText(info.Iso) + ", Shutter = " + RecordText(info.Shutter) +
           ", Aperture = " + RecordText(info.Aperture) + ", FocalLength = " + RecordText(info.FocalLength) +
           ", Taken = " + taken + ", CameraWb = [" + wb + "] }";
}

}  // namespace velmaro::imports
