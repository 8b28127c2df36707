# Writes the page, OUT/index.html, as one file: index.html from SRC with its
# style (style.css), its script (texts.js, app.js) and its worker's script
# (the license and code of the fflate package in FFLATE, the built MODULE
# with the WebAssembly inside, worker.js) put in place, and a
# Content-Security-Policy that allows that style and script by their SHA-256
# hashes. One file opens from a folder in every engine: none of them lets a
# file:// page load other scripts as modules or workers. Prints its size.
if(NOT EXISTS ${FFLATE}/umd/index.js)
  message(FATAL_ERROR "fflate not found in ${FFLATE}: run npm ci in web/ (make web does)")
endif()

# The base64 form of a hexadecimal string, as CSP hashes are written.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" len)
  set(result "")
  set(i 0)
  while(i LESS len)
    # Three bytes (six hex digits) at a time; the last group is padded.
    string(SUBSTRING "${hex}" ${i} 6 group)
    string(LENGTH "${group}" glen)
    set(padded "${group}000000")
    string(SUBSTRING "${padded}" 0 6 padded)
    math(EXPR value "0x${padded}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 c)
      string(APPEND result "${c}")
    endforeach()
    if(glen EQUAL 2)
      string(REGEX REPLACE "..$" "==" result "${result}")
    elseif(glen EQUAL 4)
      string(REGEX REPLACE ".$" "=" result "${result}")
    endif()
    math(EXPR i "${i} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The CSP source for `text`: its SHA-256, as the browser hashes it.
function(csp_hash text out)
  string(SHA256 hex "${text}")
  hex_to_base64(${hex} b64)
  set(${out} "'sha256-${b64}'" PARENT_SCOPE)
endfunction()

file(READ ${SRC}/index.html page)
file(READ ${SRC}/style.css style)
file(READ ${SRC}/texts.js texts)
file(READ ${SRC}/app.js app)
file(READ ${FFLATE}/LICENSE fflate_license)
file(READ ${FFLATE}/umd/index.js fflate)
file(READ ${MODULE} module)
file(READ ${SRC}/worker.js worker)

set(script "\n${texts}\n${app}")
set(worker_source "\n/* fflate, the zip library:\n${fflate_license}*/\n${fflate}\n${module}\n${worker}")
# Inside a script element, "</script" would end it early and "<!--" would
# change how the browser reads what follows.
foreach(part style script worker_source)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at1)
  string(FIND "${lower}" "<!--" at2)
  string(FIND "${lower}" "</style" at3)
  if(NOT at1 EQUAL -1 OR NOT at2 EQUAL -1 OR NOT at3 EQUAL -1)
    message(FATAL_ERROR "${part} holds text that cannot go inside the page's elements")
  endif()
endforeach()

csp_hash("${script}" script_hash)
csp_hash("${style}" style_hash)
# Nothing from anywhere: the style and script by hash, WebAssembly compiled
# from the worker's own bytes, the worker from the blob: URL the page makes
# of its script, and the empty icon; downloads are blob: links. The module
# fetches its own WebAssembly from the data: URL it carries (connect-src).
set(csp "default-src 'none'; script-src ${script_hash} 'wasm-unsafe-eval'; style-src ${style_hash}; worker-src blob:; connect-src data:; img-src data:; base-uri 'none'; form-action 'none'")

# Each placeholder stands once in index.html, and is replaced by what it names.
foreach(pair "@CSP@;csp" "@STYLE@;style" "@WORKER@;worker_source" "@SCRIPT@;script")
  list(GET pair 0 mark)
  list(GET pair 1 var)
  string(FIND "${page}" "${mark}" first)
  string(FIND "${page}" "${mark}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "index.html should hold ${mark} once")
  endif()
  string(SUBSTRING "${page}" 0 ${first} before)
  string(LENGTH "${mark}" mark_len)
  math(EXPR after_at "${first} + ${mark_len}")
  string(SUBSTRING "${page}" ${after_at} -1 after)
  set(page "${before}${${var}}${after}")
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/index.html "${page}")

file(SIZE ${OUT}/index.html total)
math(EXPR kb "(${total} + 999) / 1000")
if(total LESS_EQUAL 400000)
  set(verdict "target <= 400 KB: met")
else()
  set(verdict "target <= 400 KB: MISSED")
endif()
message(STATUS "${OUT}/index.html: ${total} bytes (${kb} KB); ${verdict}")
