// The tool's messages on standard error. The two Japanese texts are defined
// as Shift_JIS (code page 932) bytes, the encoding of the machines whose
// disks this tool reads; each is kept here beside its UTF-8 form, which only
// a terminal that expects UTF-8 gets (see console.h).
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
