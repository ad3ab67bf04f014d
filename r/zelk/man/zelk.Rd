\name{zelk}
\alias{zelk}
\title{Cutting-plane scaling of roll-call votes}
\description{
Places legislators as points and roll calls as cutting planes in a space of
\code{dims} dimensions so that as many votes as possible are classified
correctly. Runs the same core as the zelk command-line program, on the votes
held in memory: no control file is written.
}
\usage{
zelk(x, dims = 2, polarity = NULL, min_votes = 20, cutoff = 0.025,
     iterations = 10, window = 5, seed = NULL, threads = NULL,
     yea = NULL, nay = NULL, missing = NULL, reports = FALSE,
     report_dir = NULL, title = NULL, id = "id", vote_id = "vote_id",
     code = "code", name = "name", party = "party")
}
\arguments{
  \item{x}{the votes: a \code{rollcall} object of package \pkg{pscl}, a
    numeric matrix (legislators by roll calls, with row names), or a data
    frame in the long layout, one row per legislator and roll call (columns
    \code{id}, \code{vote_id} and \code{code}, optionally \code{name} and
    \code{party}).}
  \item{dims}{the number of dimensions (1 to 25).}
  \item{polarity}{one or two legislators, by row name or row number among
    the input rows (for a data frame: by identifier, or by number in the
    order the legislators first appear), that
    fix the direction of the first and second dimension; \code{NULL} takes
    the first legislator kept by screening. A polarity legislator that
    screening drops is an error.}
  \item{min_votes}{legislators with this many yea and nay votes or fewer are
    dropped (0 takes the default of 10).}
  \item{cutoff}{roll calls whose minority share is this or less are dropped
    (at least 0.005).}
  \item{iterations}{the number of iterations in two or more dimensions.}
  \item{window}{the largest sharpening window in one dimension (1 to 5).}
  \item{seed}{the seed of the random stream, 1 to 2147483646 (as the command
    line's \code{--seed}); \code{NULL} takes one from the clock, as the
    command line does. The seed used is in the result.}
  \item{threads}{the number of worker threads (\code{NULL}: as the core
    chooses); results do not depend on it.}
  \item{yea, nay, missing}{the codes of yea votes, nay votes and missing
    votes. For a \code{rollcall} object its own \code{codes} are taken
    unless these are given; for a matrix or data frame the defaults are those
    of the command line's vote files: 1 to 3 yea, 4 to 6 nay, 7 to 9 and
    \code{NA} missing, 0 not in the legislature.}
  \item{reports}{whether the result keeps the text of the three report files
    (\code{ZELK21.DAT}, \code{ZELK23.DAT}, \code{ZELK25.DAT}).}
  \item{report_dir}{a directory to write the three report files to, or
    \code{NULL}.}
  \item{title}{the title of the run in the reports.}
  \item{id, vote_id, code, name, party}{the column names of a long data
    frame.}
}
\value{
An object of class \code{"zelk"}, a list with
  \item{legislators}{a data frame, one row per input row: \code{name}, the
    \code{legis.data} columns of a rollcall object, \code{kept} and
    \code{reason} (why screening dropped it), the coordinates
    \code{coord1D}, \code{coord2D}, \dots (and \code{rank} in one
    dimension), \code{errors}, \code{votes}, the classification
    \code{rate} and, in two or more dimensions, the region \code{extent}.}
  \item{rollcalls}{a data frame, one row per roll call: \code{name}, the
    \code{vote.data} columns, \code{kept}, \code{reason}, \code{yeas},
    \code{nays}, \code{errors}, \code{pre}, \code{midpoint}, the normal
    \code{normal1D}, \dots (or \code{cutpoint_rank} in one dimension), and
    the side codes \code{code_below}, \code{code_above}.}
  \item{fit}{a data frame of the classification (share classified and APRE)
    per pass and final.}
  \item{seed}{the seed of the run.}
  \item{settings}{the settings as applied.}
  \item{console}{the progress lines of the run.}
  \item{reports}{the report files' text when \code{reports = TRUE}.}
Errors of the core (bad input, table limits, consistency checks) are R
errors with the core's one-line message.
}
\seealso{\code{\link{plot.zelk}}, \code{\link{summary.zelk}},
  \code{\link{zelk_cutting_lines}}}
\examples{
votes <- matrix(c(1, 1, 1, 6, 6, 6,  1, 1, 6, 6, 6, 6,  1, 1, 1, 1, 6, 6,
                  1, 6, 6, 6, 6, 6,  1, 1, 1, 1, 1, 6), nrow = 6,
                dimnames = list(paste0("L", 1:6), paste0("V", 1:5)))
fit <- zelk(votes[, rep(1:5, 5)], dims = 1, min_votes = 3, cutoff = 0.1,
            seed = 1)
fit$legislators[, c("name", "coord1D", "rank")]
\donttest{
if (requireNamespace("pscl", quietly = TRUE)) {
  data(s109, package = "pscl")
  fit <- zelk(s109, dims = 2, polarity = "BUSH (R USA)", seed = 4242)
  summary(fit)
  plot(fit, cutlines = 1:3)
}
}
}
