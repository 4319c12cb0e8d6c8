// Sends each libzip call of the file that includes this header (after <zip.h> and ZipLibrary.h) through
// the table of the library loaded on demand. Only the archive code's own .cpp file includes it.
#pragma once

#include "ZipLibrary.h"

#define zip_close (::ziplibrary::Functions().zip_close)
#define zip_discard (::ziplibrary::Functions().zip_discard)
#define zip_error_code_zip (::ziplibrary::Functions().zip_error_code_zip)
#define zip_error_fini (::ziplibrary::Functions().zip_error_fini)
#define zip_error_init (::ziplibrary::Functions().zip_error_init)
#define zip_error_init_with_code (::ziplibrary::Functions().zip_error_init_with_code)
#define zip_error_set (::ziplibrary::Functions().zip_error_set)
#define zip_error_strerror (::ziplibrary::Functions().zip_error_strerror)
#define zip_error_to_data (::ziplibrary::Functions().zip_error_to_data)
#define zip_fclose (::ziplibrary::Functions().zip_fclose)
#define zip_file_add (::ziplibrary::Functions().zip_file_add)
#define zip_file_get_error (::ziplibrary::Functions().zip_file_get_error)
#define zip_file_get_external_attributes (::ziplibrary::Functions().zip_file_get_external_attributes)
#define zip_file_set_external_attributes (::ziplibrary::Functions().zip_file_set_external_attributes)
#define zip_file_set_mtime (::ziplibrary::Functions().zip_file_set_mtime)
#define zip_fopen_index (::ziplibrary::Functions().zip_fopen_index)
#define zip_fread (::ziplibrary::Functions().zip_fread)
#define zip_get_num_entries (::ziplibrary::Functions().zip_get_num_entries)
#define zip_open_from_source (::ziplibrary::Functions().zip_open_from_source)
#define zip_register_cancel_callback_with_state \
  (::ziplibrary::Functions().zip_register_cancel_callback_with_state)
#define zip_register_progress_callback_with_state \
  (::ziplibrary::Functions().zip_register_progress_callback_with_state)
#define zip_set_file_compression (::ziplibrary::Functions().zip_set_file_compression)
#define zip_source_buffer_create (::ziplibrary::Functions().zip_source_buffer_create)
#define zip_source_free (::ziplibrary::Functions().zip_source_free)
#define zip_source_function (::ziplibrary::Functions().zip_source_function)
#define zip_source_function_create (::ziplibrary::Functions().zip_source_function_create)
#define zip_source_keep (::ziplibrary::Functions().zip_source_keep)
#define zip_source_make_command_bitmap (::ziplibrary::Functions().zip_source_make_command_bitmap)
#define zip_source_seek_compute_offset (::ziplibrary::Functions().zip_source_seek_compute_offset)
#define zip_stat_index (::ziplibrary::Functions().zip_stat_index)
#define zip_stat_init (::ziplibrary::Functions().zip_stat_init)
#define zip_strerror (::ziplibrary::Functions().zip_strerror)
