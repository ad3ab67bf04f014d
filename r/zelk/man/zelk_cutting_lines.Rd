\name{zelk_cutting_lines}
\alias{zelk_cutting_lines}
\title{Cutting lines of roll calls within the unit circle}
\description{
The cutting line of each chosen roll call in two of the dimensions: the
points whose projection on the roll call's normal equals its midpoint, cut
off at the unit circle, with the direction of its yea side.
}
\usage{zelk_cutting_lines(x, rollcalls = NULL, dims = c(1, 2))}
\arguments{
  \item{x}{a result of \code{\link{zelk}} in two or more dimensions.}
  \item{rollcalls}{roll calls by id or row number of \code{x$rollcalls};
    \code{NULL} for every kept roll call.}
  \item{dims}{two different dimensions of the fit.}
}
\value{A data frame with the roll call's \code{id}, the ends \code{x},
  \code{y}, \code{xend}, \code{yend}, the unit vector \code{yea_x},
  \code{yea_y} that points from the line to the side its yeas are on, and
  the roll call's \code{pre}.}
\seealso{\code{\link{plot.zelk}}}
