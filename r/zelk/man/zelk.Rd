\name{zelk}
\alias{zelk}
\title{Scale legislators and roll calls by cutting planes}
\description{
Places legislators as points and roll calls as cutting planes in a space of
\code{dims} dimensions so that as many votes as possible are on the right
side of their roll call's plane. Runs the same core as the zelk command-line
program, on the votes held in memory, with the command line's defaults: the
same data, settings and seed give the same figures.
}
\usage{
zelk(x, dims = 2, polarity = NULL, min_votes = 10, cutoff = 0.005,
     iterations = 10, window = 5, seed = NULL, threads = NULL,
     yea = NULL, nay = NULL, missing = NULL, reports = FALSE,
     report_dir = NULL, overwrite = FALSE, title = NULL, id = "id",
     vote_id = "vote_id", code = "code", name = "name", party = "party")
}
\arguments{
  \item{x}{the votes, one of
    \itemize{
      \item a \code{rollcall} object of package \pkg{pscl} (its own codes are
        used unless \code{yea}, \code{nay} or \code{missing} are given);
      \item a list with a \code{votes} matrix, as \pkg{pscl}'s data sets
        such as \code{sc9497} (optionally \code{codes}, \code{legis.data},
        \code{vote.data}, \code{desc});
      \item a numeric, logical or character matrix, legislators by roll
        calls, with row names;
      \item a data frame with one row per legislator and one column per
        roll call (the \emph{wide} layout): the numeric and logical columns
        are the votes; the columns named by \code{id}, \code{name} and
        \code{party}, every text or factor column, and numeric columns ahead
        of the first vote column that hold values no vote code takes (a
        state code, a row index) describe the legislators, which is said in
        a message. The legislators are named by the \code{id} column, else
        by the row names, else by the \code{name} column;
      \item a data frame with one row per legislator and roll call (the
        \emph{long} layout, recognised by its \code{vote_id} and \code{code}
        columns), read as the command line's import reads it: legislators and
        roll calls in the order they first appear, a pair with no row not in
        the legislature.
    }}
  \item{dims}{the number of dimensions, 1 to 25 (the command line has no
    default: \code{--dims} is required).}
  \item{polarity}{one or two legislators, by row name (identifier) or row
    number among the input rows, placed on the negative side of dimension 1
    and the positive side of dimension 2; \code{NULL} takes the first
    legislator kept by screening. The choice orients the map and starts the
    search, so another choice can change the fit slightly, not only its
    sign. A polarity legislator that screening drops is an error.}
  \item{min_votes}{legislators with this many yea and nay votes or fewer are
    dropped, 0 to 99999 (0 is taken as 10, with a warning).}
  \item{cutoff}{roll calls whose minority share is this or less are dropped:
    a share from 0 to below 0.5 with at most three decimals; a value below
    0.005 is raised to 0.005, with a warning.}
  \item{iterations}{the number of iterations in two or more dimensions, 1 to
    99999.}
  \item{window}{the largest sharpening window in one dimension, 1 to 5.}
  \item{seed}{the seed of the random stream, 1 to 2147483646 (as the command
    line's \code{--seed}); \code{NULL} takes one from the clock. The seed
    used is in the result.}
  \item{threads}{the number of worker threads; \code{NULL} or 0 takes every
    core this R process may use (its affinity mask), and a larger number is
    capped there, with a warning. Results do not depend on it.}
  \item{yea, nay, missing}{the codes of yea votes, nay votes and votes not
    cast. A code named in \code{yea} or \code{nay} means that, whatever the
    default lists say. Without them: a logical matrix is \code{TRUE} yea,
    \code{FALSE} nay, \code{NA} missing; numbers that are only 0, 1 and
    \code{NA} are read as 1 yea, 0 nay, \code{NA} missing (the coding of
    \pkg{pscl}'s data sets), which is said in a message; other numbers take
    the command line's lists: 1 to 3 yea, 4 to 6 nay, 7 to 9 and \code{NA}
    missing, 0 not in the legislature. A character matrix needs \code{yea}
    and \code{nay}; \code{NA} and \code{""} are missing. A given
    \code{missing} replaces the missing and not-in-legislature codes.}
  \item{reports}{whether the result keeps the text of the three report files
    (\code{ZELK21.DAT}, \code{ZELK23.DAT}, \code{ZELK25.DAT}).}
  \item{report_dir}{a folder to write the three report files to (made when
    missing, inside an existing folder), or \code{NULL}.}
  \item{overwrite}{whether the report files may replace those of another run
    in \code{report_dir}. Without it, a folder that holds a run's report
    files, control file or tables (\code{legislators.csv},
    \code{rollcalls.csv}, \code{fit.json}) is refused and left as it is.}
  \item{title}{the title of the run in the reports.}
  \item{id, vote_id, code, name, party}{the column names of a data frame: the
    legislator's identifier, the roll call's identifier and the vote (long
    layout), the legislator's name and party.}
}
\details{
The defaults are those of the command line's \code{zelk import} and
\code{zelk fit}. Every argument is checked in R before the core runs, and the
errors name the argument (\code{dims must be a whole number from 1 to 25,
not 26}); screening that keeps fewer than two legislators or no roll call
is an error naming \code{min_votes} or \code{cutoff}.

An interrupt (Ctrl-C, or Esc in a graphical front end) stops the run within
about a second (the core stops before its next roll call or legislator) and
leaves the session as it was.
}
\value{
An object of class \code{"zelk"}, a list with
  \item{legislators}{a data frame, one row per input row, with the columns of
    the command line's \code{legislators.csv}: \code{row}, \code{id}, the
    columns that describe the legislators (\code{legis.data} of a rollcall
    object, the non-vote columns of a data frame), \code{kept},
    \code{drop_reason}, \code{yeas_read}, \code{nays_read}, \code{number}
    (among the kept), \code{coord1}, \code{coord2}, \dots, in one dimension
    \code{rank} and \code{position} (the place in the order by rank), in
    more the region's \code{reach}, then \code{errors}, \code{votes} and
    \code{classified}. \code{\link{zelk_bootstrap}} adds the standard errors
    and intervals.}
  \item{rollcalls}{a data frame, one row per roll call, with the columns of
    \code{rollcalls.csv}: \code{column}, \code{id}, the \code{vote.data}
    columns, \code{kept}, \code{drop_reason}, \code{yeas_read},
    \code{nays_read}, \code{number}, \code{yeas}, \code{nays},
    \code{errors}, \code{pre}, the side codes \code{code_below} and
    \code{code_above} (\code{"yea"} or \code{"nay"}), in one dimension
    \code{cutpoint_rank} and the cutpoint \code{midpoint}, in more the
    legislators \code{below} and \code{above} the plane, \code{midpoint}
    and the normal \code{normal1}, \code{normal2}, \dots. A column of the
    input data that has one of these names is kept as \code{key_} and its
    name.}
  \item{fit}{a data frame of the classification (share classified and APRE)
    per pass and final.}
  \item{seed}{the seed of the run.}
  \item{settings}{the settings as applied.}
  \item{console}{the progress lines of the run.}
  \item{reports}{the report files' text when \code{reports = TRUE}.}
Figures the core keeps in single precision come as their shortest decimals,
the numbers the command line's tables print.
}
\seealso{\code{\link{zelk_bootstrap}}, \code{\link{plot.zelk}},
  \code{\link{summary.zelk}}, \code{\link{zelk_cutting_lines}}}
\examples{
votes <- matrix(c(1, 1, 1, 6, 6, 6,  1, 1, 6, 6, 6, 6,  1, 1, 1, 1, 6, 6,
                  1, 6, 6, 6, 6, 6,  1, 1, 1, 1, 1, 6), nrow = 6,
                dimnames = list(paste0("L", 1:6), paste0("V", 1:5)))
fit <- zelk(votes[, rep(1:5, 5)], dims = 1, min_votes = 3, cutoff = 0.1,
            seed = 1)
fit$legislators[, c("id", "coord1", "rank")]
\donttest{
if (requireNamespace("pscl", quietly = TRUE)) {
  data(s109, package = "pscl")
  fit <- zelk(s109, dims = 2, polarity = "BUSH (R USA)", seed = 4242)
  summary(fit)
  plot(fit, cutlines = which(fit$rollcalls$kept)[1:3])
  data(sc9497, package = "pscl")
  court <- zelk(sc9497, dims = 1, seed = 1)
}
}
}
