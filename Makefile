# The two entry points: `make run` and `make test`. Everything else is a helper for them.
WERROR ?= $(or $(VELMORA_WERROR),OFF)
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# ccache, when the machine has it, makes rebuilds in several work trees cheap.
CCACHE := $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))

.PHONY: run test build deps-build deps-run deps-test asan bench deb format clean

deps-build:
	@scripts/deps build
deps-run:
	@scripts/deps run
deps-test:
	@scripts/deps test

build/build.ninja: CMakeLists.txt
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=$(WERROR) $(LAUNCHER) $(CMAKE_FLAGS)

build: deps-build build/build.ninja
	cmake --build build -j $(JOBS)

run: deps-run build
	@scripts/run

test: deps-test build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory asan

# The same unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps-build
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=$(WERROR) -DVELMORA_X11=OFF -DVELMORA_E2E=OFF -DVELMORA_BENCH=OFF $(LAUNCHER)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) -L unit

bench: build
	cmake --build build --target benchmarks
	scripts/bench

# The Debian package: a tree of its own, built with the prefix /usr and Debian's hardening flags
# (all of them: immediate binding too, as the program reads passwords), for the program and the
# panel module it loads.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb: deps-build
	cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVELMORA_WERROR=$(WERROR) -DVELMORA_TESTS=OFF -DVELMORA_E2E=OFF -DVELMORA_BENCH=OFF $(LAUNCHER) \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build-deb -j $(JOBS) --target velmora velmora_panel velmora_data
	cd build-deb && cpack -G DEB
	@ls build-deb/velmora_*.deb

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')

clean:
	rm -rf build build-asan build-deb
