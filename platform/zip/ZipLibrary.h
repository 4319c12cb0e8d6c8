// libzip, loaded when an archive is first read or written rather than when a program starts: it brings
// OpenSSL's crypto library along, and mapping and binding the two costs every start of a program several
// milliseconds, while only the client update and the image's packing read or write archives. The
// functions the archive code calls are kept in one table, filled once from the library
// (ZipLibraryCalls.h sends each call of theirs through it).
#pragma once

#include <zip.h>

#include <QString>

// Every libzip function the archive code calls. A call of one not named here does not link: the programs
// do not link the library.
#define ZIP_LIBRARY_FUNCTIONS(X)               \
  X(zip_close)                                 \
  X(zip_discard)                               \
  X(zip_error_code_zip)                        \
  X(zip_error_fini)                            \
  X(zip_error_init)                            \
  X(zip_error_init_with_code)                  \
  X(zip_error_set)                             \
  X(zip_error_strerror)                        \
  X(zip_error_to_data)                         \
  X(zip_fclose)                                \
  X(zip_file_add)                              \
  X(zip_file_get_error)                        \
  X(zip_file_get_external_attributes)          \
  X(zip_file_set_external_attributes)          \
  X(zip_file_set_mtime)                        \
  X(zip_fopen_index)                           \
  X(zip_fread)                                 \
  X(zip_get_num_entries)                       \
  X(zip_open_from_source)                      \
  X(zip_register_cancel_callback_with_state)   \
  X(zip_register_progress_callback_with_state) \
  X(zip_set_file_compression)                  \
  X(zip_source_buffer_create)                  \
  X(zip_source_free)                           \
  X(zip_source_function)                       \
  X(zip_source_function_create)                \
  X(zip_source_keep)                           \
  X(zip_source_make_command_bitmap)            \
  X(zip_source_seek_compute_offset)            \
  X(zip_stat_index)                            \
  X(zip_stat_init)                             \
  X(zip_strerror)

namespace ziplibrary {

struct TFunctions {
#define ZIP_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
  ZIP_LIBRARY_FUNCTIONS(ZIP_LIBRARY_POINTER)
#undef ZIP_LIBRARY_POINTER
};

// The file name the dynamic loader knows the library by, the one the build found ("libzip.so.4").
const char *LibraryFileName();

// Loads the library of this file name and fills the table from it: empty when every function was found,
// else why not (the library or the first function missing). A library found is kept loaded.
QString LoadFunctions(const char *fileName, TFunctions &functions);

// Names the file Functions loads instead of LibraryFileName(), when called before the table is first
// filled (a test's library that cannot be loaded); later calls change nothing.
void UseLibraryFileName(const char *fileName);

// The table, filled from the library on the first call; raises EZipForgeError saying why when the library
// cannot be loaded or lacks a function, on that call and every later one.
const TFunctions &Functions();

}  // namespace ziplibrary
