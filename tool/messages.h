// The tool's messages on standard error. The two Japanese texts are kept as
// Shift_JIS (code page 932) bytes, the encoding of the machines whose disks
// this tool reads.
#pragma once

// "Usage: PROGRAM [d88file]"
inline constexpr char kUsageFormat[] = "Usage: %s [d88file]\n";

// "The file cannot be opened."
inline constexpr char kOpenFailedMessage[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";

// "NAME : extraction failed"
inline constexpr char kExtractFailedFormat[] = "%-12s : \x90\xd8\x82\xe8\x8fo\x82\xb5\x8e\xb8\x94s\n";
