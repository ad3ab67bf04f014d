\name{zelk_cutting_lines}
\alias{zelk_cutting_lines}
\title{Cutting lines of roll calls within the unit circle}
\description{
The cutting line of each chosen roll call in two of the dimensions: the
points whose projection on the roll call's normal equals its midpoint, cut
off at the unit circle.
}
\usage{zelk_cutting_lines(x, rollcalls = NULL, dims = c(1, 2))}
\arguments{
  \item{x}{a result of \code{\link{zelk}} in two or more dimensions.}
  \item{rollcalls}{roll calls by name or row number; \code{NULL} for every
    kept roll call.}
  \item{dims}{the two dimensions.}
}
\value{A data frame with \code{name}, the ends \code{x}, \code{y},
  \code{xend}, \code{yend} and the roll call's \code{pre}.}
\seealso{\code{\link{plot.zelk}}}
