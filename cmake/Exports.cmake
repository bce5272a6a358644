# What a shared library of the project exports: the symbols of its own namespaces and global-scope names, nothing
# else.
#
# Hidden visibility and one export macro per library keep most of the code private, but the compiler exports with
# an exported type whatever it instantiates for it: the std:: containers of its nested records, the shared-pointer
# blocks of its classes, the type information of Boost's exceptions, some of libstdc++'s own statics. None of that is
# our interface, and an application that links its own copies would be bound to ours. A version script, written
# here from the list of the library's names, keeps the dynamic symbol table to those names.
#
# A name that is not on the list is not exported at all: a namespace or global-scope class that is new to a library
# goes on its list in the same change that marks something in it for export (a link that fails with "undefined
# reference" to a marked symbol means it is missing). The test "exports" holds each library to its list.
#
# intakehub_export_only(<target> NAMES <namespace, global-scope class or function>...)
function(intakehub_export_only target)
    cmake_parse_arguments(ARG "" "" "NAMES" ${ARGN})
    set(patterns "")
    foreach(name ${ARG_NAMES})
        # The name as the C++ ABI mangles it (its length, then its letters), in every place where a symbol of that
        # scope can begin: members and nested names (also const, volatile and reference-qualified ones), vtables,
        # VTTs, type information and its name, construction vtables, thread-local wrappers, thunks, guard variables
        # and function-local statics, and functions at global scope.
        string(LENGTH "${name}" length)
        set(mangled "${length}${name}")
        foreach(form
                "_ZN${mangled}" "_ZN[KVRO]${mangled}" "_ZN[KV][RO]${mangled}" "_ZNVK${mangled}"
                "_ZT[VTISCWH]${mangled}" "_ZT[VTISCWH]N${mangled}"
                "_ZT[hv]*_N${mangled}" "_ZT[hv]*_N[KVRO]${mangled}"
                "_ZGVN${mangled}" "_ZGVZN${mangled}" "_ZGVZN[KVRO]${mangled}"
                "_ZZN${mangled}" "_ZZN[KVRO]${mangled}" "_ZZ${mangled}"
                "_Z${mangled}")
            string(APPEND patterns "    ${form}*;\n")
        endforeach()
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n${patterns}  local:\n    *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    set_property(TARGET ${target} PROPERTY INTAKEHUB_EXPORTED_NAMES "${ARG_NAMES}")
endfunction()
