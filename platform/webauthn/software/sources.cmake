# The software authenticator's portable sources, shared by the in-process
# build and webauthn.dll; each adds its own crypto.
set(tv_software_authenticator_sources)
foreach(file api_software common control get_assertion make_credential plugin records)
  list(APPEND tv_software_authenticator_sources ${CMAKE_CURRENT_LIST_DIR}/src/${file}.cpp)
endforeach()
