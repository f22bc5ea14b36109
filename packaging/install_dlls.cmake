# Run by `cmake --install` of a Windows build without Qt's deploy tool: copies beside the program
# every DLL that the program and its plugins import, as their import tables say, recursively, from
# the folders given. Names are compared without case, as Windows does (CMake's own
# file(GET_RUNTIME_DEPENDENCIES) does not find Qt6Core.dll for QT6CORE.dll on a Linux host); a
# name in none of the folders is one of Windows' own DLLs and stays out. An install that strips
# strips the copies too (the compiler's runtime comes with its debug sections).
# Set before: KALV_OBJDUMP, KALV_STRIP, KALV_DLL_FOLDERS, KALV_LOADED (the program and plugins,
# relative to the install folder).
cmake_policy(VERSION 3.25)
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

foreach(dir IN LISTS KALV_DLL_FOLDERS)
    file(GLOB dlls "${dir}/*.dll")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED dll_${key})
            set(dll_${key} "${dll}")
        endif()
    endforeach()
endforeach()

set(queue)
foreach(file IN LISTS KALV_LOADED)
    list(APPEND queue "${folder}/${file}")
endforeach()
set(copied)
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${KALV_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REPLACE "DLL Name: " "" name "${import}")
        string(TOLOWER "${name}" key)
        if(NOT DEFINED dll_${key} OR key IN_LIST copied)
            continue()
        endif()
        list(APPEND copied ${key})
        file(INSTALL "${dll_${key}}" DESTINATION "${folder}")
        get_filename_component(name "${dll_${key}}" NAME)
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND "${KALV_STRIP}" --strip-unneeded "${folder}/${name}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
        list(APPEND queue "${folder}/${name}")
    endforeach()
endwhile()
