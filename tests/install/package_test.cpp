// The Debian package `cpack -G DEB` makes from this build: it holds exactly the installation, its
// Depends name the package of every library the programs link, and dpkg installs and removes it
// cleanly. The same in a fresh Debian 12 root when QUILLSTACK_DEB_CHROOT_TEST=1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "install/install_support.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

// Runs cpack once on the finished build and has dpkg's own tools inspect, install and remove the
// .deb that comes out. BuiltPackage does the packing on first use and its result is shared by the
// tests in the process, so none of them may change it. The DebPackage fixture decides, before a
// test body runs, whether the test is skipped, fails or goes ahead. File lists are compared with
// StagedInstall, which stands for what the install rules produce. DpkgRoot adds a throwaway dpkg
// root for a real install, and the last test hands the package to a shell script.
struct BuiltPackage {
    TempDir folder;
    // Members are initialised in the order they are declared, and this one needs `folder` while
    // `deb` needs the file cpack leaves behind. Reordering the three would run cpack into an
    // unbuilt path or scan before there is a package.
    Finished outcome = run_process(
        {kCpack, "-G", "DEB", "--config", (kBuildDir / "CPackConfig.cmake").string(), "-B", folder.path().string()}, {},
        std::chrono::seconds(120));
    // The name is not predicted: the first entry ending in .deb is taken. An empty path means
    // there was none, which SetUp turns into a failure that shows cpack's output.
    fs::path deb = [this] {
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().extension() == ".deb") return entry.path();
        return fs::path();
    }();

    static const BuiltPackage& get() {
        // A function-local static is built on the first call and lives until the process exits, so
        // the slow cpack run is paid for once and the folder outlasts every test.
        static const BuiltPackage built;
        return built;
    }
};

// Blank lines are dropped, so "a\n\nb\n" gives {"a", "b"} and empty output gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class DebPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, which is why the
        // tests use *dpkg_deb_ without looking whether it is set.
        dpkg_deb_ = find_program("dpkg-deb");
        if (!dpkg_deb_) GTEST_SKIP() << "dpkg-deb is not installed (Debian package dpkg)";
        // Asked before the package is built, so that a machine without the tool reports a skip and
        // not a failed cpack.
        if (!find_program("dpkg-shlibdeps"))
            GTEST_SKIP() << "dpkg-shlibdeps is not installed (Debian package dpkg-dev); cpack needs it for Depends";
        const auto& built = BuiltPackage::get();
        ASSERT_EQ(built.outcome.status, 0) << built.outcome.out << built.outcome.err;
        ASSERT_FALSE(built.deb.empty()) << "cpack made no .deb:\n" << built.outcome.out;
    }

    static const fs::path& deb() { return BuiltPackage::get().deb; }

    std::string field(const std::string& name) {
        auto shown = run_process({*dpkg_deb_, "-f", deb().string(), name}, {});
        EXPECT_EQ(shown.status, 0) << shown.err;
        // Cuts the trailing newline: for "quillstack\n" the last other character is at 9, so 10
        // characters are kept. For empty output npos + 1 wraps to 0 and the result is empty.
        return shown.out.substr(0, shown.out.find_last_not_of('\n') + 1);
    }

    std::optional<std::string> dpkg_deb_;
};

TEST_F(DebPackage, HoldsExactlyWhatTheInstallRulesInstall) {
    // The staged tree is the expected value below, so a failed staging has to stop the test here.
    ASSERT_TRUE(StagedInstall::get().ok()) << StagedInstall::get().outcome.err;
    auto listed = run_process({*dpkg_deb_, "--contents", deb().string()}, {});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> packaged;
    for (const std::string& line : lines_of(listed.out)) {
        // "-rwxr-xr-x root/root 1146336 2026-01-01 00:00 ./usr/bin/quillstack"
        std::istringstream columns(line);
        std::string mode, owner, size, date, time, path;
        columns >> mode >> owner >> size >> date >> time >> path;
        // Checked ahead of the folder test, so folders must belong to root as well.
        EXPECT_EQ(owner, "root/root") << path;
        if (mode.starts_with('d')) continue;
        EXPECT_TRUE(path.starts_with("./usr/")) << path;
        // Makes the path relative to usr, as the staged list is: "./usr/bin/quillstack" becomes
        // "bin/quillstack".
        packaged.push_back(path.substr(std::string_view("./usr/").size()));
    }
    // The archive has an order of its own, and comparing vectors depends on order. Once sorted, a
    // missing, extra or doubled file each breaks the equality.
    std::sort(packaged.begin(), packaged.end());
    EXPECT_EQ(packaged, files_under(StagedInstall::get().usr));
}

TEST_F(DebPackage, ControlFieldsNameTheProductAndThisVersion) {
    EXPECT_EQ(field("Package"), "quillstack");
    EXPECT_EQ(field("Version"), kProjectVersion);
    EXPECT_FALSE(field("Description").empty());
    EXPECT_FALSE(field("Maintainer").empty());
    // dpkg ends its answer with a newline that field() has stripped from the other side, hence the
    // "\n" added below.
    std::string architecture = run_process({"/usr/bin/dpkg", "--print-architecture"}, {}).out;
    EXPECT_EQ(field("Architecture") + "\n", architecture);
}

// Where a library file may be registered in dpkg's database: with merged /usr, a library found in
// /lib may be registered under /usr/lib, and the other way round.
std::vector<std::string> registered_paths(const std::string& library_path) {
    // Up to three spellings of one file: as ldd printed it, with symbolic links resolved, and with
    // /usr removed or added. "/usr/lib/libfoo.so.1" also gives "/lib/libfoo.so.1", since substr(4)
    // keeps the second slash. Repeats do no harm, as callers look the paths up in a map.
    std::vector<std::string> paths = {library_path, fs::weakly_canonical(library_path).string()};
    if (library_path.starts_with("/usr/"))
        paths.push_back(library_path.substr(4));
    else
        paths.push_back("/usr" + library_path);
    return paths;
}

// Works out the needed packages from the binaries themselves, without trusting the control file:
// NEEDED entries give library names, ldd gives their paths, dpkg's database gives the owning
// packages, and each of those must occur in Depends.
TEST_F(DebPackage, DependsNameThePackageOfEveryLinkedLibrary) {
    auto readelf = find_program("readelf");
    auto ldd = find_program("ldd");
    if (!readelf || !ldd) GTEST_SKIP() << "readelf and ldd are needed (Debian packages binutils and libc-bin)";
    TempDir unpacked;
    ASSERT_EQ(run_process({*dpkg_deb_, "-x", deb().string(), unpacked.path().string()}, {}).status, 0);

    // Each library a program names (NEEDED), and where it resolves on this machine.
    std::map<std::string, std::string> linked;
    for (const char* program :
         {"usr/bin/quillstack", "usr/bin/quillstack-cli", "usr/libexec/quillstack/quillstack-media.so"}) {
        fs::path binary = unpacked.path() / program;
        std::map<std::string, std::string> resolved;
        // Matches "libfoo.so.1 => /lib/libfoo.so.1 (0x...)". Requiring a slash after the arrow
        // leaves out "not found" lines, and lines without an arrow do not match.
        static const std::regex mapping("^\\s*(\\S+) => (/\\S+)");
        for (const std::string& line : lines_of(run_process({*ldd, binary.string()}, {}).out)) {
            std::smatch match;
            if (std::regex_search(line, match, mapping)) resolved[match[1]] = match[2];
        }
        // ldd also lists libraries that other libraries pull in. Reading NEEDED from the binary
        // narrows the check to what the program links directly.
        static const std::regex needed("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]");
        std::string dynamic = run_process({*readelf, "-d", binary.string()}, {}).out;
        int count = 0;
        for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), needed), end; it != end; ++it, ++count) {
            ASSERT_TRUE(resolved.contains((*it)[1])) << program << " links " << (*it)[1] << ", not found here";
            linked[(*it)[1]] = resolved[(*it)[1]];
        }
        // Keeps the test from passing on nothing if readelf fails or its output stops matching the
        // pattern.
        EXPECT_GT(count, 3) << program;
    }

    // One look-up in dpkg's database for all of them: "libfoo1:amd64: /usr/lib/.../libfoo.so.1".
    std::vector<std::string> search = {"/usr/bin/dpkg", "--search"};
    // The exit status of this search is not checked: dpkg reports failure as soon as one path is
    // unknown, and some of the alternative spellings are expected to be.
    for (const auto& [library, path] : linked)
        for (const auto& candidate : registered_paths(path)) search.push_back(candidate);
    std::map<std::string, std::string> package_of;
    for (const std::string& line : lines_of(run_process(search, {}).out)) {
        auto separator = line.find(": ");
        if (separator == std::string::npos) continue;
        // The first ": " ends the package part, while the name stops at the first colon or comma:
        // "libfoo1:amd64: /usr/lib/libfoo.so.1" gives "libfoo1" for that path, without the
        // architecture.
        std::string package = line.substr(0, line.find_first_of(":,"));
        package_of[line.substr(separator + 2)] = package;
    }

    std::set<std::string> depends;
    // Takes every word of the field, so "libc6 (>= 2.34)" yields "libc6" and also "2.34". The
    // versions can stay in the set because it is only asked for package names.
    static const std::regex name("([a-z0-9][a-z0-9+.-]+)");
    std::string field_text = field("Depends");
    for (std::sregex_iterator it(field_text.begin(), field_text.end(), name), end; it != end; ++it)
        depends.insert(it->str());
    for (const auto& [library, path] : linked) {
        std::optional<std::string> package;
        for (const auto& candidate : registered_paths(path))
            if (package_of.contains(candidate)) package = package_of[candidate];
        ASSERT_TRUE(package) << library << " (" << path << ") belongs to no package";
        EXPECT_TRUE(depends.contains(*package))
            << library << ": " << *package << " is missing from Depends: " << field_text;
    }
}

class DpkgRoot : public DebPackage {
protected:
    void SetUp() override {
        // A skip or fatal failure in the base SetUp returns from that function alone, so its
        // result has to be tested here before going on.
        DebPackage::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (::geteuid() != 0) GTEST_SKIP() << "dpkg --root needs root to give the files their owners";
        root_ = dir_ / "root";
        for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
            fs::create_directories(root_ / folder);
        // Each temporary stream creates an empty file and closes it. An empty status file is a
        // database with no packages installed.
        for (const char* file : {"var/lib/dpkg/status", "var/lib/dpkg/available"}) std::ofstream(root_ / file);
    }

    Finished dpkg(std::vector<std::string> arguments) {
        // The options go in front of the caller's command. The log is sent to /dev/null because
        // --root does not by itself keep it off this machine's dpkg log.
        arguments.insert(arguments.begin(), {"/usr/bin/dpkg", "--root=" + root_.string(), "--log=/dev/null"});
        return run_process(std::move(arguments), {{"DEBIAN_FRONTEND", "noninteractive"}}, std::chrono::seconds(60));
    }

    TempDir dir_;
    fs::path root_;
};

TEST_F(DpkgRoot, InstallsRunsAndRemovesWithoutLeavingFiles) {
    // The root has none of the libraries, which dpkg is told to accept; the programs run on this
    // machine's copies of them.
    auto installed = dpkg({"--force-depends", "--install", deb().string()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    std::string status = dpkg({"--status", "quillstack"}).out;
    EXPECT_NE(status.find("Status: install ok installed"), std::string::npos) << status;

    // The list is taken while the package is installed, since dpkg forgets it on purge. Folders
    // are listed too and are filtered out. substr(1) drops the leading slash, because joining an
    // absolute path with `/` would discard root_ and look at this machine's own files.
    std::vector<std::string> files;
    for (const std::string& path : lines_of(dpkg({"--listfiles", "quillstack"}).out))
        if (fs::is_regular_file(root_ / path.substr(1))) files.push_back(path);
    EXPECT_EQ(files.size(), files_under(StagedInstall::get().usr).size());

    for (const char* program : {"quillstack", "quillstack-cli"}) {
        auto answered = run_process({(root_ / "usr/bin" / program).string(), "--version"}, {});
        EXPECT_EQ(answered.out, std::string(program) + " " + std::string(kProjectVersion) + "\n") << answered.err;
    }
    TempDir history;
    auto init =
        run_process({(root_ / "usr/bin/quillstack-cli").string(), "--data-dir", history.path().string(), "init"}, {});
    EXPECT_EQ(init.status, 0) << init.err;

    auto purged = dpkg({"--purge", "quillstack"});
    ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
    EXPECT_EQ(dpkg({"--status", "quillstack"}).out.find("install ok installed"), std::string::npos);
    for (const std::string& path : files) EXPECT_FALSE(fs::exists(root_ / path.substr(1))) << "left behind: " << path;
    // SetUp made folders under var only, so a usr still present would come from the package.
    EXPECT_FALSE(fs::exists(root_ / "usr")) << "dpkg removes the folders it made once they are empty";
}

TEST_F(DebPackage, InstallsRunsAndRemovesInAFreshDebianRoot) {
    const char* wanted = std::getenv("QUILLSTACK_DEB_CHROOT_TEST");
    // The null check must come first, as a string_view cannot be built from a null pointer.
    if (wanted == nullptr || std::string_view(wanted) != "1")
        GTEST_SKIP() << "set QUILLSTACK_DEB_CHROOT_TEST=1 to install the package into a fresh Debian 12 root "
                        "(needs root, debootstrap, Xvfb, xclip and the package mirror; about two minutes)";
    if (::geteuid() != 0) GTEST_SKIP() << "a Debian root with debootstrap and chroot needs root";
    for (const char* tool : {"debootstrap", "chroot", "Xvfb", "xclip"})
        if (!find_program(tool)) GTEST_SKIP() << tool << " is not installed";
    auto bash = find_program("bash");
    auto checked = run_process({*bash, (fs::path(QUILLSTACK_INSTALL_TESTS) / "deb-chroot.sh").string(), deb().string()},
                               {}, std::chrono::minutes(14));
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

}  // namespace
}  // namespace quill::test
