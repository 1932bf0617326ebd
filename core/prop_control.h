#pragma once

namespace kestrova {

/// The controls of the properties dialog, page by page, top to bottom.
enum class PropControl : int {
    // Page 1, "Data Acquisition"
    lbDriver,
    lstDriver,
    lbDevice,
    lstDevice,
    lbSamplingRate,
    txtSamplingRate,
    lbSampleNumber,
    txtSampleNumber,
    lbBufferNumber,
    txtBufferNumber,
    chkDisableDataAcquisition,
    // Page 2, "Data Processing"
    chkEnableDataConversion,
    chkAddCPUOverhead,
    lbBufferOverhead,
    txtBufferOverhead,
    lbSampleOverhead,
    txtSampleOverhead,
    chkBufferIntervalHisto,
    ChkDiskWriteHisto,
    chkTotalTimeHisto,
    ChkDisableBufferProcessing,
    // Page 3, "Data Display"
    optDisplayType0,
    optDisplayType1,
    optDisplayType2,
    ChkShowRealTime,
    chkDisableDataDisplay,
    // Page 4, "Data Streaming"
    optSync,
    optAsync,
    OptHasBuffer,
    OptNoBuffer,
    OptNoWriteThrough,
    OptWriteThrough,
    OptSequential,
    OptRandom,
    lbFileName,
    txtFileName,
    cmdOpenFile,
    ChkDisableDiskStream,
    // Page 5, "Code Generation"
    optCodeX0,
    optCodeX1,
    optCodeX2,
    optCodeX3,
    Count
};
inline constexpr int kPropControlCount = static_cast<int>(PropControl::Count);

}  // namespace kestrova
