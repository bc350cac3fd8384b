# Every switch and setting of the build, with its help text; the folders
# below only read them.

# What is built.
option(TV_BUILD_TESTS "Build the test suites" ON)
option(TV_BUILD_BENCH "Build the benchmarks" ON)
option(TV_BUILD_GTK "Build the GTK/WebKitGTK backend and the program" ON)
option(TV_BUILD_FUZZ "Build the fuzz targets and run each briefly in ctest" OFF)
option(TV_SOFTWARE_AUTHENTICATOR
       "Serve the WebAuthn API from an in-process software authenticator (development and tests only)" OFF)
set(TV_FUZZ_SECONDS 20 CACHE STRING "How long ctest runs each fuzz target, in seconds")

# Compiled into the program.
set(TV_BUNDLE_TYPE "NSS" CACHE STRING "Installer kind carried by the program file (three letters)")
set(TV_DOWNLOAD_HOST "downloads.tessavondri.com" CACHE STRING
    "Host of the download service (application updates and over-the-air web bundles)")
set(TV_TAGLINE "An end-to-end encrypted account manager" CACHE STRING "The product's one-line description")
# Only the public half of a minisign key pair; the secret key is never in the repository.
set(TV_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0JFMkQ4MzZEODc2NkJDNQpSV1RGYTNiWU50amlPN1UyZ3ZiQkFTMGxRUFZEVlh2VXl5Z3VBWnNlTjZjblc1LzMwbUJuekJwdQo="
    CACHE STRING "Update-signature public key: Base64 of a minisign public-key file")
get_filename_component(tv_default_web_dist "${CMAKE_CURRENT_LIST_DIR}/../apps/web/out" ABSOLUTE)
set(TV_WEB_DIST "${tv_default_web_dist}" CACHE PATH "Web build output folder the asset table embeds")
set(TV_SENTRY_DSN
  "https://5e0c7a1d2b3f4e6a8c9d0b1a2f3e4d5c@o4507112358132134.ingest.tessavondri.invalid/450711235"
  CACHE STRING "Sentry DSN compiled into the program")
set(PASSKEY_RP_ID "tessavondri.com" CACHE STRING "The only relying-party id for which native passkey ceremonies run")
set(PASSKEY_ORIGIN "https://app.tessavondri.com" CACHE STRING "The https origin written into the WebAuthn client data")
