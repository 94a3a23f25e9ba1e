#pragma once
// HDF5's own file driver (sec2) as it writes, byte for byte and in the same order of arrival,
// but with the writes that land near one another gathered into one: a file of many small chunks
// otherwise costs a system call a chunk, each with the library held by one caller.
#include <hdf5.h>

namespace varnel {

// A new file access property list with the gathering driver, which the caller closes. Call it
// while holding the HDF5 library, as every call into it.
hid_t GatheringFileAccess();

}  // namespace varnel
