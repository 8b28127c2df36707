# Writes the static page into OUT from the page's sources (SRC), the built
# module (MODULE_DIR) and the fflate package (FFLATE), and prints its size.
if(NOT EXISTS ${FFLATE}/umd/index.js)
  message(FATAL_ERROR "fflate not found in ${FFLATE}: run npm ci in web/ (make web does)")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${SRC}/index.html ${SRC}/style.css ${SRC}/app.js
          ${MODULE_DIR}/d88web.js ${MODULE_DIR}/d88web.wasm DESTINATION ${OUT})
# The zip library's minified build, which sets the global fflate, and its
# license beside it.
file(COPY_FILE ${FFLATE}/umd/index.js ${OUT}/fflate.js)
file(COPY_FILE ${FFLATE}/LICENSE ${OUT}/fflate-LICENSE.txt)

file(GLOB files ${OUT}/*)
set(total 0)
foreach(f ${files})
  file(SIZE ${f} size)
  math(EXPR total "${total} + ${size}")
endforeach()
math(EXPR kb "(${total} + 999) / 1000")
if(total LESS_EQUAL 400000)
  set(verdict "target <= 400 KB: met")
else()
  set(verdict "target <= 400 KB: MISSED")
endif()
message(STATUS "${OUT}: ${total} bytes (${kb} KB); ${verdict}")
