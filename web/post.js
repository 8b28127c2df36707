// Part of the browser edition's module (appended by the linker): paths go
// from the program to the in-memory file system as bytes, one character per
// byte, instead of being read as UTF-8. Entry names are code page 932 bytes,
// which are seldom valid UTF-8; read as bytes, every name stays the file
// name it is on a POSIX host, and the page finds the file under it.
SYSCALLS.getStr = function (ptr) {
  let name = '';
  for (let i = ptr; HEAPU8[i] !== 0; ++i) {
    name += String.fromCharCode(HEAPU8[i]);
  }
  return name;
};
