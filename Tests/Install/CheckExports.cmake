# Fails when the shared library LIBRARY exports a symbol that is not of one of NAMES (a |-separated list of its
# namespaces and global-scope classes and functions): an instantiation of the standard library or of Boost, the type
# information of a dependency's exception, anything that has no name of ours.
#
#     cmake -DLIBRARY=<path> -DNAMES=ML|ZEP|... -P CheckExports.cmake
#
# The scope of a symbol is read from its mangled name: the first name of its nested name, after the prefix of a
# vtable, type information, thunk, guard variable or function-local static. An unmangled (C) symbol has none.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" names "${NAMES}")
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm cannot read ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(count 0)
set(foreign "")
foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" symbol "${line}")
    math(EXPR count "${count} + 1")
    set(scope "")
    if(symbol MATCHES "^_Z(T[VTISCWH]|GV|Thn?[0-9]+_|Tvn?[0-9]+_n?[0-9]+_)?Z?N?[KVRO]*([1-9][0-9]*)")
        string(LENGTH "${CMAKE_MATCH_0}" start)
        string(SUBSTRING "${symbol}" ${start} ${CMAKE_MATCH_2} scope)
    endif()
    if(NOT scope IN_LIST names)
        list(APPEND foreign ${symbol})
    endif()
endforeach()

if(count EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} exports nothing")
endif()
if(foreign)
    list(LENGTH foreign foreignCount)
    list(JOIN foreign "\n" mangled)
    # c++filt reads its input from a file: write the names out and read them back demangled.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/foreign-symbols.txt "${mangled}\n")
    execute_process(COMMAND c++filt INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/foreign-symbols.txt
                    OUTPUT_VARIABLE readable)
    message(FATAL_ERROR "${LIBRARY} exports ${foreignCount} of its ${count} symbols outside its names "
                        "(${NAMES}):\n${readable}")
endif()
message(STATUS "${LIBRARY}: ${count} symbols, all of its names")
