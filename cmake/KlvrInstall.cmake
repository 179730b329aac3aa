# Where an install puts things, and how the installed programs find their libraries and data.
include(GNUInstallDirs)

set(KLVR_DATA_SUBDIR "${CMAKE_INSTALL_DATADIR}/klvr")
set(KLVR_DATA_DIR "${CMAKE_INSTALL_FULL_DATADIR}/klvr")

# Relative to the installed binary, so a staged tree works for any prefix and library folder.
file(RELATIVE_PATH KLVR_LIBDIR_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
file(RELATIVE_PATH KLVR_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${KLVR_DATA_DIR}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${KLVR_LIBDIR_FROM_BIN}")
# The build tree's search paths relative too: the linker's build id covers them, so an absolute build
# folder in them would make two builds of the same source in two folders differ.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
# The programs klvr runs itself (the lock and its prompt): private to it, beside no other program.
set(KLVR_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/klvr")

# Nothing of the source or build tree in what is installed, debug information included.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
add_compile_options("-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.")

# The build tree mirrors an install: programs in bin/ find the data in the same place relative to
# them (share/klvr), copied there at configure time.
set(KLVR_BUILD_DATA_DIR "${CMAKE_BINARY_DIR}/bin/${KLVR_DATA_FROM_BIN}")
