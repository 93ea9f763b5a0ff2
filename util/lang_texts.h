// The numbers of the language texts (lang/english.txt), each named once.
//
// Report headers are blocks of kLangHeaderLines texts named by their first
// number. A new text gets the next free number, here and at the end of the
// language file; existing numbers never change, since language files of
// other languages use them.
#ifndef ZENDRA_UTIL_LANG_TEXTS_H_
#define ZENDRA_UTIL_LANG_TEXTS_H_

#include <cstdint>

namespace zendra {

// Every ranked list and chart header has this many lines.
inline constexpr int32_t kLangHeaderLines = 4;

// Report: the main part. The title line begins with kLangMainTitle; the
// lines kLangMainFirst to kLangMainLast follow after an empty line, then the
// period and the totals, each label followed by its value.
inline constexpr int32_t kLangMainFirst = 30000;
inline constexpr int32_t kLangMainLast = 30002;
inline constexpr int32_t kLangMainTitle = 30050;
inline constexpr int32_t kLangPeriodLabel = 30051;
inline constexpr int32_t kLangNoPeriod = 30052;  // the period of a group without messages
inline constexpr int32_t kLangMessagesLabel = 30053;
inline constexpr int32_t kLangUsersLabel = 30054;
inline constexpr int32_t kLangDaysLabel = 30055;
inline constexpr int32_t kLangMessagesPerDayLabel = 30056;
inline constexpr int32_t kLangDeliveringTimeLabel = 30057;

// Report: the headers of the ranked lists.
inline constexpr int32_t kLangTotalHeader = 30003;
inline constexpr int32_t kLangWritersHeader = 30007;
inline constexpr int32_t kLangReadersHeader = 30011;
inline constexpr int32_t kLangSizesHeader = 30015;
inline constexpr int32_t kLangSubjectsHeader = 30019;

// Report: messages by day, by hour (a chart) and by day of the week.
inline constexpr int32_t kLangDaysHeader = 30023;
inline constexpr int32_t kLangDaysFooter = 30027;
inline constexpr int32_t kLangHoursHeader = 30028;
inline constexpr int32_t kLangChartRow = 30032;      // a row label without a percentage
inline constexpr int32_t kLangChartPercent = 30033;  // behind a row's percentage
inline constexpr int32_t kLangChartEmpty = 30034;    // the cells of the chart
inline constexpr int32_t kLangChartBar = 30035;
inline constexpr int32_t kLangChartGrid = 30036;
inline constexpr int32_t kLangHoursFooterFirst = 30037;  // two lines
inline constexpr int32_t kLangHoursFooterLast = 30038;
inline constexpr int32_t kLangWeekdaysHeader = 30039;
inline constexpr int32_t kLangWeekdaysFooter = 30043;

// Console. The announcements and the loading texts have no line end: the
// outcome of the step follows on the same line.
inline constexpr int32_t kLangAnnounceArea = 30044;   // formatted with the area tag
inline constexpr int32_t kLangAnnounceGroup = 30045;  // formatted with the description
inline constexpr int32_t kLangStepDone = 30046;
inline constexpr int32_t kLangUnknownAreafileType = 30047;  // the type follows
inline constexpr int32_t kLangBaseNotOpened = 30048;
inline constexpr int32_t kLangAreaWithoutBase = 30049;
inline constexpr int32_t kLangDataFileNotWritten = 30058;
inline constexpr int32_t kLangAreasBbsNotOpened = 30059;
inline constexpr int32_t kLangAreasBbsLoading = 30060;
inline constexpr int32_t kLangFastEchoLoading = 30061;

// Configuration: the description of a group that has none.
inline constexpr int32_t kLangDefaultDescription = 30062;

// Console: unattended runs. A report that cannot be written ends its
// group's line in place of kLangStepDone; the data file's waiting line is
// finished by kLangStepDone once the other run has ended.
inline constexpr int32_t kLangReportNotWritten = 30063;  // formatted with the file; the reason follows
inline constexpr int32_t kLangOutIsTemplate = 30064;     // formatted with the file
inline constexpr int32_t kLangWaitingForDataFile = 30065;  // formatted with the file
inline constexpr int32_t kLangLogFileNotOpened = 30066;  // formatted with the file; the reason follows

// Console, posting. A post line begins with kLangPosting (formatted with the
// area's tag) and ends with kLangStepDone or why the post failed.
inline constexpr int32_t kLangPosting = 30067;
inline constexpr int32_t kLangPostAreaUnknown = 30068;
inline constexpr int32_t kLangPostNoAddress = 30069;
inline constexpr int32_t kLangPostFailed = 30070;  // the reason follows
inline constexpr int32_t kLangPostAddedToPacket = 30071;
inline constexpr int32_t kLangWritingPacket = 30072;  // formatted with the directory
inline constexpr int32_t kLangPacketFailed = 30073;   // the reason follows
inline constexpr int32_t kLangEchoTossLogNotWritten = 30074;  // the file name follows

// Report: the headers of the programs, nets, quoters and sender-receiver
// pairs lists, and the name of an unknown program or net.
inline constexpr int32_t kLangProgramsHeader = 30075;
inline constexpr int32_t kLangNetsHeader = 30079;
inline constexpr int32_t kLangQuotersHeader = 30083;
inline constexpr int32_t kLangPairsHeader = 30087;
inline constexpr int32_t kLangUnknown = 30091;

// Console: fidoconfig lines that lost something, formatted with the file
// and the line.
inline constexpr int32_t kLangFidoconfigCommandNotRun = 30092;
inline constexpr int32_t kLangFidoconfigIncludedAgain = 30093;
inline constexpr int32_t kLangFidoconfigLineCut = 30094;
inline constexpr int32_t kLangFidoconfigVariableCut = 30095;
// Console, posting by packet into hpt's Inbound or ProtInbound; formatted
// with the directory, LocalInbound follows.
inline constexpr int32_t kLangPacketInInbound = 30096;

// Console: mistakes named. The group texts end a group's announcement.
inline constexpr int32_t kLangGroupRefused = 30097;
inline constexpr int32_t kLangNoAreaMatches = 30098;  // formatted with the patterns; the area file follows
inline constexpr int32_t kLangNoAreaFile = 30099;
inline constexpr int32_t kLangBaseNotOpenedOf = 30100;  // formatted with the tag; path and reason follow
inline constexpr int32_t kLangAreasBbsPathComment = 30101;  // formatted with the file; the line follows

// Console: a data file name that is a FIFO, a directory or a device.
inline constexpr int32_t kLangDataFileNotRegular = 30102;  // formatted with the file

// Console: what is wrong with a message base (msgbase/msg_error.h maps each
// MsgError to its text).
inline constexpr int32_t kLangMsgErrorNone = 30103;
inline constexpr int32_t kLangMsgErrorUnknownBaseKind = 30104;
inline constexpr int32_t kLangMsgErrorFidoNoDirectory = 30105;
inline constexpr int32_t kLangMsgErrorFidoNoMessage = 30106;
inline constexpr int32_t kLangMsgErrorFidoOpenFile = 30107;
inline constexpr int32_t kLangMsgErrorFidoNotOpen = 30108;
inline constexpr int32_t kLangMsgErrorFidoWrite = 30109;
inline constexpr int32_t kLangMsgErrorJamNoHeaderFile = 30110;
inline constexpr int32_t kLangMsgErrorJamNoIndexFile = 30111;
inline constexpr int32_t kLangMsgErrorJamNoTextFile = 30112;
inline constexpr int32_t kLangMsgErrorJamOpenHeaderFile = 30113;
inline constexpr int32_t kLangMsgErrorJamOpenIndexFile = 30114;
inline constexpr int32_t kLangMsgErrorJamOpenTextFile = 30115;
inline constexpr int32_t kLangMsgErrorJamIndexIo = 30116;
inline constexpr int32_t kLangMsgErrorJamBadHeaderOffset = 30117;
inline constexpr int32_t kLangMsgErrorJamBadTextOffset = 30118;
inline constexpr int32_t kLangMsgErrorBaseWrite = 30119;  // JAM and Squish
inline constexpr int32_t kLangMsgErrorJamCreateHeaderFile = 30120;
inline constexpr int32_t kLangMsgErrorJamCreateIndexFile = 30121;
inline constexpr int32_t kLangMsgErrorJamCreateTextFile = 30122;
inline constexpr int32_t kLangMsgErrorJamNoLastReadFile = 30123;
inline constexpr int32_t kLangMsgErrorJamLastReadFile = 30124;
inline constexpr int32_t kLangMsgErrorJamDamagedHeader = 30125;
inline constexpr int32_t kLangMsgErrorSquishNoDataFile = 30126;
inline constexpr int32_t kLangMsgErrorSquishNoIndexFile = 30127;
inline constexpr int32_t kLangMsgErrorSquishOpenDataFile = 30128;
inline constexpr int32_t kLangMsgErrorSquishOpenIndexFile = 30129;
inline constexpr int32_t kLangMsgErrorSquishBadFrame = 30130;
inline constexpr int32_t kLangMsgErrorSquishFrameIo = 30131;
inline constexpr int32_t kLangMsgErrorSquishCreateDataFile = 30132;
inline constexpr int32_t kLangMsgErrorSquishCreateIndexFile = 30133;
inline constexpr int32_t kLangMsgErrorLocked = 30134;  // also a base another program locks
inline constexpr int32_t kLangMsgErrorUnknown = 30135;

// Log file: the messages of an area that could not be read.
// Formatted with the tag; the count and the first one's reason follow.
inline constexpr int32_t kLangUnreadableMessages = 30136;

// Console, posting: the MSGID serial file that cannot be used and why; a
// post cut after some of its parts.
// Formatted with the file; the reason follows.
inline constexpr int32_t kLangSerialFileNotWritten = 30137;
inline constexpr int32_t kLangSerialFileSymbolicLink = 30138;
inline constexpr int32_t kLangSerialFileNotRegular = 30139;
inline constexpr int32_t kLangSerialFileLocked = 30140;
inline constexpr int32_t kLangSerialsUsedUp = 30141;
inline constexpr int32_t kLangPostPartsPosted = 30142;  // formatted with the part, then the parts

// Console: postpkt without a directory and without a LocalInbound.
inline constexpr int32_t kLangPostpktNoLocalInbound = 30143;

// Console: the fidoconfig of a "no area matches" line when FIDOCONFIG is
// not set.
inline constexpr int32_t kLangNoFidoconfigFile = 30144;

// Console: Synchronet's sbbsecho configuration. An area of the area file
// whose sub-board is unknown is formatted with the file and the line, and
// its code follows; an area file that does not open with the file.
inline constexpr int32_t kLangSbbsechoLoading = 30145;
inline constexpr int32_t kLangSbbsechoNotOpened = 30146;  // the file and the reason follow
inline constexpr int32_t kLangSbbsechoUnknownSub = 30147;
inline constexpr int32_t kLangSbbsechoAreaFileNotOpened = 30148;

// Console: what is wrong with a Synchronet SMB base.
inline constexpr int32_t kLangMsgErrorSmbNoHeaderFile = 30149;
inline constexpr int32_t kLangMsgErrorSmbNoIndexFile = 30150;
inline constexpr int32_t kLangMsgErrorSmbNoTextFile = 30151;
inline constexpr int32_t kLangMsgErrorSmbOpenHeaderFile = 30152;
inline constexpr int32_t kLangMsgErrorSmbOpenIndexFile = 30153;
inline constexpr int32_t kLangMsgErrorSmbOpenTextFile = 30154;
inline constexpr int32_t kLangMsgErrorSmbBadStatus = 30155;
inline constexpr int32_t kLangMsgErrorSmbLocked = 30156;
inline constexpr int32_t kLangMsgErrorSmbNotWritable = 30157;

// Console, posting: what is wrong with a *.MSG area a post goes into.
inline constexpr int32_t kLangMsgErrorFidoCreateDirectory = 30158;
inline constexpr int32_t kLangMsgErrorFidoNotWritable = 30159;
inline constexpr int32_t kLangMsgErrorFidoNoNumber = 30160;

// Console: areafile newsspool's loading line and its failure (the directory
// and the reason follow).
inline constexpr int32_t kLangNewsSpoolLoading = 30161;
inline constexpr int32_t kLangNewsSpoolNotRead = 30162;

// Console: what is wrong with a newsgroup of a news spool.
inline constexpr int32_t kLangMsgErrorNewsNoDirectory = 30163;
inline constexpr int32_t kLangMsgErrorNewsArticleUnreadable = 30164;

}  // namespace zendra

#endif  // ZENDRA_UTIL_LANG_TEXTS_H_
