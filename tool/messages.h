// The tool's messages on standard error. The Japanese texts are defined
// as Shift_JIS (code page 932) bytes, the encoding of the machines whose
// disks this tool reads; each is kept here beside its UTF-8 form, which only
// a terminal that expects UTF-8 gets (see console.h). The lines that close a
// console window of the program's own are shown on a console alone.
#pragma once

// "Usage: PROGRAM [d88file]", in the pieces around the program's name, which
// may be longer than any line buffer.
inline constexpr char kUsageBefore[] = "Usage: ";
inline constexpr char kUsageAfter[] = " [d88file]\n";

// One Japanese message in both encodings.
struct Message {
  const char* shift_jis;
  const char* utf8;
};

// "The file cannot be opened."
inline constexpr Message kOpenFailedMessage = {
    "\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x83I\x81["
    "\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n",
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc\xe3\x83"
    "\x97"
    "\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n",
};

// "NAME : extraction failed", a format for the entry name: the stored bytes,
// or on a terminal the name as show_name gives it (console.h).
inline constexpr Message kExtractFailedFormat = {
    "%-12s : \x90\xd8\x82\xe8\x8fo\x82\xb5\x8e\xb8\x94s\n",
    "%-12s : \xe5\x88\x87\xe3\x82\x8a\xe5\x87\xba\xe3\x81\x97\xe5\xa4\xb1\xe6\x95\x97\n",
};

// "NAME : 読み取りエラーあり" (a read error), a format for the entry name as
// kExtractFailedFormat takes it, in the same noun style: the file was
// written with the bytes the image holds, and the dump recorded that a
// sector of it was read with an error.
inline constexpr Message kReadErrorFormat = {
    "%-12s : \x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x83G\x83\x89\x81[\x82\xa0\x82\xe8\n",
    "%-12s : "
    "\xe8\xaa\xad\xe3\x81\xbf\xe5\x8f\x96\xe3\x82\x8a\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc\xe3\x81"
    "\x82\xe3\x82\x8a\n",
};

// "ディレクトリ : トラック 0 のセクター %s に読み取りエラーあり" (directory:
// a read error in sector(s) %s of track 0), a format for the directory
// sectors' numbers, joined by kListSeparator. "ディレクトリ" takes the 12
// columns of a name, and no entry name can be those bytes: 12 bytes
// without a dot.
inline constexpr Message kDirectoryReadErrorFormat = {
    "\x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a : \x83g\x83\x89\x83"
    "b\x83N 0 \x82\xcc\x83Z\x83N\x83^\x81[ %s "
    "\x82\xc9\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x83G\x83\x89\x81[\x82\xa0\x82\xe8\n",
    "\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac\xe3\x82\xaf\xe3\x83\x88\xe3\x83\xaa : "
    "\xe3\x83\x88\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xaf 0 "
    "\xe3\x81\xae\xe3\x82\xbb\xe3\x82\xaf\xe3\x82\xbf\xe3\x83\xbc %s "
    "\xe3\x81\xab\xe8\xaa\xad\xe3\x81\xbf\xe5\x8f\x96\xe3\x82\x8a\xe3\x82\xa8\xe3\x83\xa9\xe3\x83"
    "\xbc\xe3\x81\x82\xe3\x82\x8a\n",
};

// "、", between the sector numbers of kDirectoryReadErrorFormat.
inline constexpr Message kListSeparator = {
    "\x81"
    "A",
    "\xe3\x80\x81"};

// The lines that close a console window of the program's own (see
// host_in_window_of_its_own), which only a Windows console shows: in UTF-8,
// each in Japanese and in English, since the window's font may lack the
// Japanese characters.

// "出力先 / Output folder: ", before the full path of FILE.
inline constexpr char kOutputFolderLine[] =
    "\xe5\x87\xba\xe5\x8a\x9b\xe5\x85\x88 / Output folder: ";

// When FILE could not be made the working directory, a line in each
// language that says which step failed, with the full path of the folder
// it was to be in, and that no file was extracted, in the pieces around the
// path. Where nothing had the name FILE and it could not be made: "PATH に
// FILE フォルダーを作成できなかったため、何も取り出せませんでした。" and
// "Could not create the folder FILE in PATH, so nothing was extracted.".
// Where FILE was there, or was made, and could not be entered (a plain file
// of that name, say): "PATH の FILE をフォルダーとして開けなかったため、何も
// 取り出せませんでした。" and "Could not open FILE in PATH as a folder, so
// nothing was extracted.".
struct AroundPath {
  const char* before;
  const char* after;
};
inline constexpr AroundPath kNoOutputFolderJapanese = {
    "",
    " \xe3\x81\xab FILE \xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80\xe3\x83\xbc\xe3\x82"
    "\x92\xe4\xbd\x9c\xe6\x88\x90\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xaa\xe3\x81\x8b\xe3\x81\xa3"
    "\xe3\x81\x9f\xe3\x81\x9f\xe3\x82\x81\xe3\x80\x81\xe4\xbd\x95\xe3\x82\x82\xe5\x8f\x96\xe3"
    "\x82\x8a\xe5\x87\xba\xe3\x81\x9b\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81"
    "\x97\xe3\x81\x9f\xe3\x80\x82\n",
};
inline constexpr AroundPath kNoOutputFolderEnglish = {
    "Could not create the folder FILE in ",
    ", so nothing was extracted.\n",
};
inline constexpr AroundPath kOutputFolderNotEnteredJapanese = {
    "",
    " \xe3\x81\xae FILE "
    "\xe3\x82\x92\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80\xe3\x83\xbc\xe3\x81\xa8\xe3\x81"
    "\x97\xe3\x81\xa6\xe9\x96\x8b\xe3\x81\x91\xe3\x81\xaa\xe3\x81\x8b\xe3\x81\xa3\xe3\x81\x9f\xe3"
    "\x81\x9f\xe3\x82\x81\xe3\x80\x81\xe4\xbd\x95\xe3\x82\x82\xe5\x8f\x96\xe3\x82\x8a\xe5\x87\xba"
    "\xe3\x81\x9b\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x81\xa7\xe3\x81\x97\xe3\x81\x9f\xe3\x80"
    "\x82\n",
};
inline constexpr AroundPath kOutputFolderNotEnteredEnglish = {
    "Could not open FILE in ",
    " as a folder, so nothing was extracted.\n",
};

// After the usage line, what to do instead, a line in each language, as
// one line would not fit the window. A file dropped on the window itself
// would only be typed as its path, so the lines name the program's icon in
// Explorer: "エクスプローラーで .d88 ファイルを 1 つ、このプログラムのアイコンに
// ドロップするか、d88extract.html を開いてください。" and "In Explorer, drag
// one .d88 file onto this program's icon, or open d88extract.html."
inline constexpr char kDropHintJapanese[] =
    "\xe3\x82\xa8\xe3\x82\xaf\xe3\x82\xb9\xe3\x83\x97\xe3\x83\xad\xe3\x83\xbc\xe3\x83\xa9\xe3"
    "\x83\xbc\xe3\x81\xa7 .d88 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92 1"
    " \xe3\x81\xa4\xe3\x80\x81\xe3\x81\x93\xe3\x81\xae\xe3\x83\x97\xe3\x83\xad\xe3\x82\xb0"
    "\xe3\x83\xa9\xe3\x83\xa0\xe3\x81\xae\xe3\x82\xa2\xe3\x82\xa4\xe3\x82\xb3\xe3\x83\xb3\xe3"
    "\x81\xab\xe3\x83\x89\xe3\x83\xad\xe3\x83\x83\xe3\x83\x97\xe3\x81\x99\xe3\x82\x8b\xe3\x81"
    "\x8b\xe3\x80\x81"
    "d88extract.html \xe3\x82\x92\xe9\x96\x8b\xe3\x81\x84\xe3\x81\xa6\xe3\x81\x8f\xe3\x81\xa0"
    "\xe3\x81\x95\xe3\x81\x84\xe3\x80\x82\n";
inline constexpr char kDropHintEnglish[] =
    "In Explorer, drag one .d88 file onto this program's icon, or open d88extract.html.\n";

// "何かキーを押すとウィンドウが閉じます。 / Press any key to close this
// window.", in the words Windows itself uses to ask for a key.
inline constexpr char kPressAnyKeyLine[] =
    "\xe4\xbd\x95\xe3\x81\x8b\xe3\x82\xad\xe3\x83\xbc\xe3\x82\x92\xe6\x8a\xbc\xe3\x81\x99\xe3"
    "\x81\xa8\xe3\x82\xa6\xe3\x82\xa3\xe3\x83\xb3\xe3\x83\x89\xe3\x82\xa6\xe3\x81\x8c\xe9\x96"
    "\x89\xe3\x81\x98\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82"
    " / Press any key to close this window.\n";
