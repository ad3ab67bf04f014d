/*
 * Output passes from the ostream that open() returns into a 64 KiB buffer, and from there to the
 * descriptor of a temporary file. The buffer remembers the errno of the first failed write, and
 * close() turns it into a RunError. The calls run open, write, then close or the next open, and
 * commit last. Whatever is still listed in files_ when the object goes is closed and unlinked.
 */
#include "base/staged_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>

#include "base/errors.hpp"

namespace zelk {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& file, int error) {
    throw RunError(exitOutput, std::string("zelk: cannot ") + what + " " + file.string() + ": " +
                                   std::strerror(error));
}

// A stream buffer over a file descriptor that keeps the first write error, so that
// the message can give the system's reason.
class FdBuffer : public std::streambuf {
  public:
    explicit FdBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    int error() const { return error_; }
    // write() may take only part of the bytes, so the loop moves on by what was taken and retries
    // after a signal. After a failure the remaining bytes are dropped, and later calls write
    // nothing because error_ stays set.
    bool drain() {
        const char* p = pbase();
        size_t left = static_cast<size_t>(pptr() - pbase());
        while (left > 0 && error_ == 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0;
    }

  protected:
    // Reached when the buffer is full: once it is emptied there is room to store c. An eof
    // argument asks only for the emptying, and not_eof keeps that from looking like a failure.
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

  private:
    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

}  // namespace

// buffer is declared before stream so that it outlives the stream pointing at it.
struct StagedFiles::File {
    fs::path final, tmp;
    int fd = -1;
    std::unique_ptr<FdBuffer> buffer;
    std::unique_ptr<std::ostream> stream;
    bool closed = false;
};

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles() {
    for (const auto& f : files_) {
        if (f->fd >= 0) ::close(f->fd);
        ::unlink(f->tmp.c_str());
    }
}

// files_ holds pointers, so the returned stream stays put when the vector grows. A write error of
// the previous file surfaces here, through close().
std::ostream& StagedFiles::open(const fs::path& final) {
    close();
    auto f = std::make_unique<File>();
    f->final = final;
    std::string name(1, '.');
    name.append(final.filename().string()).append(".tmp");
    for (int k = 0;; ++k) {
        std::string tmp = name;
        if (k > 0) tmp.append(".").append(std::to_string(k));
        // The same folder keeps both names on one file system, which rename() needs.
        f->tmp = final.parent_path() / tmp;
        f->fd = ::open(f->tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (f->fd >= 0) break;
        // Another file or a link holds the name: take the next one, never that one.
        if (errno != EEXIST || k == 99) fail("create", f->tmp, errno);
    }
    f->buffer = std::make_unique<FdBuffer>(f->fd);
    f->stream = std::make_unique<std::ostream>(f->buffer.get());
    files_.push_back(std::move(f));
    return *files_.back()->stream;
}

void StagedFiles::close() {
    if (files_.empty() || files_.back()->closed) return;
    File& f = *files_.back();
    f.stream->flush();
    // flush() does nothing on a stream already in a failed state, so the buffer is emptied
    // directly as well.
    f.buffer->drain();
    int error = f.buffer->error();
    // A stream can go bad without a failed write(); EIO then stands in for the missing reason.
    if (error == 0 && f.stream->bad()) error = EIO;
    if (::close(f.fd) != 0 && error == 0) error = errno;
    // Set before the throw below, so that the destructor does not close the descriptor a second
    // time.
    f.fd = -1;
    f.closed = true;
    if (error != 0) fail("write", f.final, error);
}

void StagedFiles::commit() {
    // Throws before the first rename if the last file is not whole.
    close();
    for (const auto& f : files_) {
        if (!f->closed) fail("write", f->final, EBADF);
        if (::rename(f->tmp.c_str(), f->final.c_str()) != 0) fail("write", f->final, errno);
    }
    files_.clear();
}

void writeFileStaged(const fs::path& file, const std::string& text) {
    StagedFiles files;
    files.open(file) << text;
    files.commit();
}

}  // namespace zelk
