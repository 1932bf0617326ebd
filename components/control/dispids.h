#pragma once

#include <array>
#include <cstddef>

/// Member numbers of the late-bound controls, named after the role the callers rely on.
namespace kestrova::dispid {

/// Members common to every control.
inline constexpr int kRefresh = -550;       ///< method: executes the pending request
inline constexpr int kWindowHandle = -515;  ///< read: the control's window handle (32-bit)

/// The service-request control (KestrovaSR).
namespace sr {
inline constexpr int kDriverName = 2;  ///< text: selects the driver; reads back the name
inline constexpr int kResult = 3;      ///< read 32-bit: result of the last Refresh, 0 = ok
inline constexpr int kTimebaseSource = 29;
inline constexpr int kTimebaseDivisor = 30;
inline constexpr int kTimebaseMode = 31;
inline constexpr int kTimebaseEnable = 32;
inline constexpr int kTimebaseCount = 33;  ///< timebase count computed by method 151
inline constexpr int kChannelGain = 49;
inline constexpr int kChannelCount = 82;
inline constexpr int kBufferCount = 113;
inline constexpr int kCyclicBuffers = 117;
inline constexpr int kSamplesPerBuffer = 116;
inline constexpr int kErrorText = 120;     ///< read text: text of the last error
inline constexpr int kDeviceNumber = 126;  ///< write 32-bit, read 16-bit
inline constexpr int kRequest = 127;       ///< 0 start, 1 stop, 4 initialise; run by Refresh
inline constexpr int kRequestMode = 128;   ///< 2 or 3 (see the mode probes)
inline constexpr int kNotifyMode = 132;
inline constexpr int kNotifyBufferFilled = 133;
inline constexpr int kTriggerMode = 135;
inline constexpr int kTriggerChannel = 137;
inline constexpr int kTriggerSlope = 138;
inline constexpr int kTriggerLevel = 139;
inline constexpr int kTriggerHysteresis = 140;
inline constexpr int kSampleFormat = 142;
inline constexpr int kPeriodToTimebase = 151;  ///< method (I2 253, R4& period) -> I4 count
inline constexpr int kCopyBufferVolts = 160;   ///< method: copies a ring buffer as volts
inline constexpr int kCopyBufferCounts = 161;  ///< method: copies a ring buffer as counts

inline constexpr int kRequestStart = 0;
inline constexpr int kRequestStop = 1;
inline constexpr int kRequestInitialize = 4;

inline constexpr int kEventBufferFilled = 9;  ///< five args; the fifth is the buffer index
inline constexpr int kEventDataLost = 11;     ///< six args, none used

inline constexpr char kHandleName[] = "hSR";  ///< read by name: a handle value
}  // namespace sr

/// The logical-device descriptor control (KestrovaLDD).
namespace ldd {
inline constexpr int kDriverName = 2;    ///< write text; "" releases the descriptor
inline constexpr int kDeviceNumber = 3;  ///< write 16-bit
/// Descriptor values; -1 means "not supported".
inline constexpr int kMode2Selector1 = 57;
inline constexpr int kMode2Selector2 = 37;
inline constexpr int kMode2Selector3 = 73;
inline constexpr int kMode2Selector4 = 65;
inline constexpr int kMode3Selector1 = 59;
inline constexpr int kMode3Selector2 = 39;
inline constexpr int kMode3Selector3 = 75;
inline constexpr int kMode3Selector4 = 67;
inline constexpr int kMode3Selector5 = 79;
}  // namespace ldd

/// The real-time chart control.
namespace chart {
inline constexpr int kDisplayMode = 19;      ///< 16-bit: 0 when idle, -1 at once, 33 on a timer
inline constexpr int kScaleCommit = 43;      ///< 32-bit 0, set after each scale change
inline constexpr int kScaleSelect = 45;      ///< 16-bit 1, set before each scale change
inline constexpr int kHorizontalStart = 46;  ///< 16-bit
inline constexpr int kVerticalStart = 47;    ///< 16-bit
inline constexpr int kHorizontalSpan = 48;   ///< 32 or 16-bit
inline constexpr int kVerticalSpan = 49;     ///< 16-bit, or 32-bit 65535
inline constexpr int kApplyLayout = 57;      ///< 32-bit 1, set last in the main chart's set-up
inline constexpr int kSampleFormat = 97;     ///< 6 volts (singles), 2 raw counts (16-bit)
inline constexpr int kPointsPerTrace = 103;
inline constexpr int kTraceData = 112;  ///< method: hands over one trace (copied)

inline constexpr int kSampleFormatVolts = 6;
inline constexpr int kSampleFormatCounts = 2;
inline constexpr int kDisplayWhenIdle = 0;
inline constexpr int kDisplayAtOnce = -1;
inline constexpr int kDisplayFixedInterval = 33;

/// Members reached by name (histograms).
inline constexpr char kVisible[] = "Visible";
inline constexpr char kChartData[] = "ChartData";
inline constexpr char kChnSelect[] = "Chn_Select";
inline constexpr char kChnDataDimension[] = "ChnData_Dimension";
inline constexpr char kChnDataXform[] = "ChnDataXform";
inline constexpr char kChnXformSelect[] = "ChnXform_Select";
inline constexpr char kChnXformGain[] = "ChnXformGain";
inline constexpr char kChnDspAction[] = "ChnDspAction";

/// The members reached by name, in the order of kNamedMembers.
enum class NamedMember {
    Visible,
    ChartData,
    ChnSelect,
    ChnDataDimension,
    ChnDataXform,
    ChnXformSelect,
    ChnXformGain,
    ChnDspAction,
};

/// The name of each NamedMember, in its order: callers resolve these to numbers once
/// (MemberIdOfName) and reach the members by number afterwards.
inline constexpr std::array<const char*, 8> kNamedMembers{
    kVisible,      kChartData,      kChnSelect,    kChnDataDimension,
    kChnDataXform, kChnXformSelect, kChnXformGain, kChnDspAction,
};
static_assert(static_cast<std::size_t>(NamedMember::ChnDspAction) + 1 == kNamedMembers.size());
}  // namespace chart

}  // namespace kestrova::dispid
