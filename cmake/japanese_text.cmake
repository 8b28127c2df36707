# What the checks of the documents look for in Japanese text, as CMake
# regular expressions over UTF-8 (included by check_man_page.cmake and
# check_windows_text.cmake): a Japanese character, the punctuation beside
# which Japanese takes no space, what may not end a line (an opening
# bracket) and what may not start one (closing brackets, 、。 and the like,
# small kana, the long-vowel mark), and a number, which keeps the counter
# after it.

# A character of Japanese text: U+3000 to U+9FFF (punctuation, kana, kanji:
# a lead byte of 0xE3 to 0xE9) or a full-width form (U+FF00 to U+FFEF: 0xEF,
# then 0xBC to 0xBF).
string(ASCII 227 d88_lead_first)
string(ASCII 233 d88_lead_last)
string(ASCII 239 d88_lead_forms)
string(ASCII 188 d88_forms_first)
string(ASCII 191 d88_forms_last)
string(ASCII 128 d88_tail_first)
string(ASCII 191 d88_tail_last)
set(d88_tail "[${d88_tail_first}-${d88_tail_last}]")
set(d88_japanese
    "([${d88_lead_first}-${d88_lead_last}]${d88_tail}${d88_tail}|${d88_lead_forms}[${d88_forms_first}-${d88_forms_last}]${d88_tail})")
set(d88_punctuation "(、|。|「|」|（|）)")
# A half-width space between two Japanese characters or beside 、。「」（）.
set(d88_misplaced_space
    "${d88_japanese} +${d88_japanese}|${d88_punctuation} +[^ \n]|[^ \n] +${d88_punctuation}")
set(d88_opening "(「|（|『|【|〔|［|｛)")
# A number: digits, with the commas of 1,024, after no letter, digit, hyphen
# or dot, so that a name that ends in a digit (UTF-8, CP932) is none.
set(d88_number "(^|[^A-Za-z0-9_.,-])[0-9][0-9,]*")
set(d88_closing
    "(、|。|，|．|：|；|？|！|）|」|』|】|〕|］|｝|ー|ぁ|ぃ|ぅ|ぇ|ぉ|っ|ゃ|ゅ|ょ|ァ|ィ|ゥ|ェ|ォ|ッ|ャ|ュ|ョ)")
