\name{zelk_bootstrap}
\alias{zelk_bootstrap}
\title{Bootstrap standard errors and intervals of a zelk scaling}
\description{
Resamples the kept roll calls of a fit with replacement, runs the same
scaling on each replicate, aligns each replicate to the fit and adds the
standard errors and 95\% percentile intervals of the legislators'
coordinates to \code{fit$legislators}. It runs the command line's own
replicates and collection (those of \code{zelk bootstrap}) on the fit's votes
and settings: the same fit, replicate count and seed give the same numbers as
\code{zelk bootstrap DIR --replicates B --seed S} on the command line's run
of the same data.
}
\usage{zelk_bootstrap(fit, replicates, seed = NULL, threads = NULL)}
\arguments{
  \item{fit}{a result of \code{\link{zelk}}.}
  \item{replicates}{the number of replicates, 1 to 100000.}
  \item{seed}{the bootstrap seed, 0 to 2147483647; replicate \eqn{b}'s draws
    and run seed come from it and \eqn{b} alone. \code{NULL} takes the fit's
    seed, as the command line does.}
  \item{threads}{the replicates run at once, one thread each; \code{NULL} or
    0 takes every core this process may use, and more is capped there. The
    numbers do not depend on it.}
}
\details{
Replicates are aligned to the fit by its sign in one dimension and by an
orthogonal rotation or reflection in more, as the command line aligns them.
An interrupt stops the bootstrap before its next replicate. A replicate whose
run fails is counted and listed in \code{fit$bootstrap$runs}, with a warning.
}
\value{
\code{fit} with, in \code{fit$legislators}, the columns of the command line's
\code{legislators.csv} after a bootstrap: \code{bootstrap_replicates} (the
replicates that kept the legislator), and per dimension \eqn{k}
\code{se}\eqn{k}, \code{p025_}\eqn{k} and \code{p975_}\eqn{k} (in one
dimension also \code{rank_se}, \code{rank_p025}, \code{rank_p975}); and
\code{fit$bootstrap}, a list of \code{replicates}, \code{seed},
\code{failed}, the aligned \code{coordinates} of every replicate, the share of
replicates that \code{drawn} each roll call, and the \code{runs} (seed and
status of each replicate).
}
\seealso{\code{\link{zelk}}}
\examples{
\donttest{
votes <- matrix(sample(c(1, 6), 20 * 40, replace = TRUE), 20,
                dimnames = list(paste0("L", 1:20), paste0("V", 1:40)))
fit <- zelk(votes, dims = 1, min_votes = 5, seed = 2)
fit <- zelk_bootstrap(fit, replicates = 5, seed = 1, threads = 1)
fit$legislators[, c("id", "coord1", "se1", "p025_1", "p975_1")]
}
}
